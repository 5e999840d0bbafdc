// The export. An entry is listed when its description, without the blanks
// that pad it at the end, is not empty; the description is given so, its
// leading blanks kept. The shown name is the entry's first 13 characters
// (the 12 of the record key and the one after them, as the editor reads
// them from the screen) without trailing blanks.
//
// Folders: the entries that the parser makes of section headers end in "\"
// (the part after "USERS") or begin with "Directory of " (a tree without
// "USERS" in its path); no file line, footer or empty line does. So the n-th
// such entry is the header of the n-th folder of the listing, and every
// entry after it, up to the next one, is listed in that folder.
//
// Host paths: the short name of a file or folder line is looked up among the
// short names of its folder's host names, made as the listing made them. The
// entries to export are gathered first, with the short names each folder is
// asked for (a folder is asked of its parent for its own host name); then
// the folders asked of are read, depth by depth, the folders of one depth on
// several threads, and only the host names asked for are kept. The
// listing was made with sdir.txt in the listed folder, which is gone now, so
// that name takes part in the short names there as it did in the listing.
// A name that is no longer there gives an empty host path.
//
// Fields: texts of code page 437 are given as the screen shows their glyphs
// (Cp437ToUnicode), except a tab, LF and CR, which are those characters
// (escaped); host names as their UTF-8. In tab-separated values a
// tab, LF, CR and backslash are \t, \n, \r and \\, any other control
// character is \xHH (\u0080 to \u009f for the C1 controls), and a host byte
// that is not UTF-8 is \xHH. In JSON the escapes are JSON's own, and a host
// byte that is not UTF-8 is \u00HH, the character of its number. No raw
// control byte is ever written.
#include "index/description_export.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "base/utf8.h"
#include "platform/dos/short_names.h"
#include "platform/pc/cp437.h"

namespace dov {

namespace {

constexpr std::string_view kHeaderPrefix = " Directory of ";
constexpr std::string_view kOwnHeader = "Directory of ";
constexpr std::size_t kShownName = 13;

void AppendHex(std::string& out, std::string_view prefix, unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.append(prefix);
  out.push_back(kDigits[(value >> 4) & 15]);
  out.push_back(kDigits[value & 15]);
}

// The length of the UTF-8 sequence at the start of s and its character, or
// 0 when it is not one (overlong forms and surrogates included).
std::size_t Utf8At(std::string_view s, char32_t& c) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = b(0);
  std::size_t n = 0;
  if (lead < 0x80) {
    c = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    c = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i) & 0x3F);
  }
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  return n;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// One character of a field; raw is a host byte that is not UTF-8.
void AppendChar(std::string& out, char32_t c, bool raw, ExportFormat format) {
  const bool json = format == ExportFormat::kJsonLines;
  if (raw) {
    AppendHex(out, json ? "\\u00" : "\\x", static_cast<unsigned>(c));
    return;
  }
  switch (c) {
    case '\t':
      out.append("\\t");
      return;
    case '\n':
      out.append("\\n");
      return;
    case '\r':
      out.append("\\r");
      return;
    case '\\':
      out.append("\\\\");
      return;
    case '"':
      out.append(json ? "\\\"" : "\"");
      return;
  }
  if (IsControl(c))
    AppendHex(out, json || c >= 0x80 ? "\\u00" : "\\x", static_cast<unsigned>(c));
  else
    AppendUtf8(out, c);
}

std::string_view TrimEnd(std::string_view s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

bool IsHeaderEntry(std::string_view text) {
  return !text.empty() && (text.back() == '\\' || text.starts_with(kOwnHeader));
}

// A file or folder line of the listing (its first 23 characters): the size
// ends in column 22, or "<DIR>" stands in columns 14 to 18.
bool IsListedName(std::string_view text) {
  if (text.size() != 23 || text[22] != ' ') return false;
  return (text[21] >= '0' && text[21] <= '9') || text.substr(13, 5) == "<DIR>";
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (DosUpper(static_cast<std::uint8_t>(a[i])) != DosUpper(static_cast<std::uint8_t>(b[i])))
      return false;
  return true;
}

// "NAME" and "EXT" of a file or folder line, or of the last part of a DOS
// path ("ANNA", "REPORT~1.DOC").
using NameParts = std::pair<std::string_view, std::string_view>;
NameParts LineName(std::string_view text) {
  return {TrimEnd(text.substr(0, 8)), TrimEnd(text.substr(9, 3))};
}
NameParts PathName(std::string_view part) {
  const std::size_t dot = part.find('.');
  if (dot == std::string_view::npos) return {part, {}};
  return {part.substr(0, dot), part.substr(dot + 1)};
}

// The listed folders as a tree, each with the short names wanted in it (its
// exported entries', and its needed subfolders'), and the host names found
// for them. The folders of one depth are read on several threads, each
// after the one above it.
class HostFolders {
 public:
  HostFolders(const Drive& drive, const std::vector<std::string>& folders) : drive_(drive) {
    std::vector<std::size_t> path;  // the folders on the way to the last one
    nodes_.resize(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
      Node& node = nodes_[i];
      node.dos = folders[i];
      while (!path.empty() && !IsBelow(node.dos, nodes_[path.back()].dos)) path.pop_back();
      if (!path.empty()) {
        node.parent = static_cast<std::int64_t>(path.back());
        node.depth = nodes_[path.back()].depth + 1;
      }
      path.push_back(i);
    }
  }

  // Asks for the host name of a short name in folder i; the answer is
  // AppendHostPath(request) once Look has run.
  std::size_t Want(std::size_t i, NameParts name) {
    Need(i);
    nodes_[i].wanted.push_back({name.first, name.second, answers_.size()});
    answers_.emplace_back();
    return answers_.size() - 1;
  }

  // Reads the folders that something is wanted in.
  void Look(int threads) {
    int deepest = 0;
    for (const Node& node : nodes_) deepest = std::max(deepest, node.depth);
    for (int depth = 0; depth <= deepest; ++depth) {
      std::vector<std::size_t> here;
      for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].needed && nodes_[i].depth == depth) here.push_back(i);
      std::atomic<std::size_t> next{0};
      auto work = [&] {
        for (std::size_t n = next++; n < here.size(); n = next++) Read(here[n]);
      };
      const int extra = std::min<int>(threads, static_cast<int>(here.size() / 16)) - 1;
      std::vector<std::thread> helpers;
      for (int t = 0; t < extra; ++t) helpers.emplace_back(work);
      work();
      for (std::thread& t : helpers) t.join();
    }
  }

  // Appends the "/"-joined host path of a request; nothing when the name is
  // not there.
  void AppendHostPath(std::size_t request, std::string& path) const {
    const Answer& answer = answers_[request];
    if (answer.name.empty()) return;
    for (const std::string& c : nodes_[answer.node].host) path.append(c).push_back('/');
    path.append(answer.name);
  }

 private:
  struct Wanted {
    std::string_view base;
    std::string_view ext;
    std::size_t answer;
  };
  struct Answer {
    std::size_t node = 0;
    std::string name;  // the host name; empty when none
  };
  struct Node {
    std::string dos;
    std::int64_t parent = -1;
    int depth = 0;
    bool needed = false;
    std::int64_t hostRequest = -1;  // its name, asked of the parent
    dov::HostPath host;
    bool found = false;
    std::vector<Wanted> wanted;
  };

  // path lies below folder (both DOS paths).
  static bool IsBelow(std::string_view path, std::string_view folder) {
    if (!path.starts_with(folder) || path.size() == folder.size()) return false;
    return folder.back() == '\\' || path[folder.size()] == '\\';
  }

  void Need(std::size_t i) {
    Node& node = nodes_[i];
    if (node.needed) return;
    node.needed = true;
    if (node.parent < 0) return;
    std::string_view rest = std::string_view(node.dos).substr(nodes_[node.parent].dos.size());
    if (!rest.empty() && rest[0] == '\\') rest.remove_prefix(1);
    if (rest.find('\\') != std::string_view::npos) return;
    node.hostRequest =
        static_cast<std::int64_t>(Want(static_cast<std::size_t>(node.parent), PathName(rest)));
  }

  void Read(std::size_t i) {
    Node& node = nodes_[i];
    if (node.hostRequest >= 0) {
      const Answer& answer = answers_[static_cast<std::size_t>(node.hostRequest)];
      const Node& parent = nodes_[static_cast<std::size_t>(node.parent)];
      if (parent.found && !answer.name.empty()) {
        node.host = parent.host;
        node.host.push_back(answer.name);
        node.found = true;
      }
    }
    if (!node.found) {
      const Drive::Resolved r = drive_.Resolve(node.dos);
      if (!r.exists || !r.isDirectory) return;
      node.host = r.components;
      node.found = true;
    }
    std::unique_ptr<HostFolder> open;
    if (drive_.fileSystem().OpenFolder(node.host, open) != 0) return;
    std::string bytes;
    std::vector<std::uint32_t> starts;
    auto add = [&](std::string_view name) {
      starts.push_back(static_cast<std::uint32_t>(bytes.size()));
      bytes.append(name);
    };
    bool listing = false;
    for (;;) {
      std::string_view name;
      const int e = open->Next(name);
      if (e == kFolderEnd) break;
      if (e != 0) return;
      add(name);
      listing = listing || SameIgnoringCase(name, "sdir.txt");
    }
    open.reset();
    if (!listing && node.host == drive_.current()) add("sdir.txt");
    std::vector<std::string_view> names;
    names.reserve(starts.size());
    for (std::size_t n = 0; n < starts.size(); ++n) {
      const std::size_t end = n + 1 < starts.size() ? starts[n + 1] : bytes.size();
      names.push_back(std::string_view(bytes).substr(starts[n], end - starts[n]));
    }
    std::vector<DosName> dos(names.size());
    MakeDosNames(names, dos.data());
    const auto key = [](const Wanted& w) { return NameParts{w.base, w.ext}; };
    std::sort(node.wanted.begin(), node.wanted.end(),
              [&](const Wanted& a, const Wanted& b) { return key(a) < key(b); });
    for (std::size_t n = 0; n < names.size(); ++n) {
      const NameParts parts{dos[n].Base(), dos[n].Ext()};
      auto it = std::lower_bound(node.wanted.begin(), node.wanted.end(), parts,
                                 [&](const Wanted& w, const NameParts& p) { return key(w) < p; });
      for (; it != node.wanted.end() && key(*it) == parts; ++it) {
        answers_[it->answer].node = i;
        answers_[it->answer].name = names[n];
      }
    }
    ForgetDosNameScratch();
  }

  const Drive& drive_;
  std::vector<Node> nodes_;
  std::vector<Answer> answers_;
};

}  // namespace

std::vector<std::string> ListedFolders(const ListingTable& listing) {
  std::vector<std::string> folders;
  const std::int64_t bound = listing.lastSlot - 7;
  for (std::int64_t n = 7; n <= bound; n += 2) {
    const std::string_view line = listing.slots.at(n);
    if (line.starts_with(kHeaderPrefix)) folders.emplace_back(line.substr(kHeaderPrefix.size()));
  }
  return folders;
}

std::string DosTextToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

void AppendField(std::string& out, std::string_view bytes, bool dosText, ExportFormat format) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
      out.push_back(static_cast<char>(byte));  // printable ASCII stands for itself
      ++i;
      continue;
    }
    if (dosText) {
      // The line-end and tab bytes are those characters, every other code its glyph.
      const bool control = byte == '\t' || byte == '\n' || byte == '\r';
      AppendChar(out, control ? byte : Cp437ToUnicode(byte), false, format);
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t n = Utf8At(bytes.substr(i), c);
    if (n == 0) {
      AppendChar(out, byte, true, format);
      ++i;
    } else {
      AppendChar(out, c, false, format);
      i += n;
    }
  }
}

std::string ExportField(std::string_view bytes, bool dosText, ExportFormat format) {
  std::string out;
  out.reserve(bytes.size());
  AppendField(out, bytes, dosText, format);
  return out;
}

void ExportDescriptions(const EntryTable& entries, const std::vector<std::string>& folders,
                        const Drive& drive, ExportFormat format, int threads,
                        const std::function<void(std::string_view)>& write) {
  // The folder of every exported entry, and its host name asked for.
  struct Exported {
    std::int64_t entry;
    std::int64_t folder;   // -1: none
    std::int64_t request;  // -1: no host path
  };
  std::vector<Exported> exported;
  HostFolders hostFolders(drive, folders);
  std::int64_t folder = -1;
  for (std::int64_t k = 1; k < entries.entryCount; ++k) {
    const std::string_view text = entries.entryText.at(k);
    if (IsHeaderEntry(text)) ++folder;
    if (TrimEnd(entries.description.at(k)).empty()) continue;
    const bool inFolder = folder >= 0 && static_cast<std::size_t>(folder) < folders.size();
    const std::int64_t request = inFolder && IsListedName(text)
                                     ? static_cast<std::int64_t>(hostFolders.Want(
                                           static_cast<std::size_t>(folder), LineName(text)))
                                     : -1;
    exported.push_back({k, inFolder ? folder : -1, request});
  }
  hostFolders.Look(threads);

  const bool json = format == ExportFormat::kJsonLines;
  std::string out;
  if (!json) out = "folder\tname\tpath\tdescription\n";
  std::int64_t fieldOf = -2;
  std::string folderField;
  std::string host;
  for (const Exported& e : exported) {
    if (e.folder != fieldOf) {
      fieldOf = e.folder;
      std::string dos = e.folder >= 0 ? folders[static_cast<std::size_t>(e.folder)] : std::string();
      if (!dos.empty() && dos.back() != '\\') dos.push_back('\\');
      folderField = ExportField(dos, true, format);
    }
    const std::string_view text = entries.entryText.at(e.entry);
    const std::string_view description = TrimEnd(entries.description.at(e.entry));
    const std::string_view name = TrimEnd(text.substr(0, kShownName));
    host.clear();
    if (e.request >= 0) hostFolders.AppendHostPath(static_cast<std::size_t>(e.request), host);
    out.append(json ? "{\"folder\":\"" : "").append(folderField);
    out.append(json ? "\",\"name\":\"" : "\t");
    AppendField(out, name, true, format);
    out.append(json ? "\",\"path\":\"" : "\t");
    AppendField(out, host, false, format);
    out.append(json ? "\",\"description\":\"" : "\t");
    AppendField(out, description, true, format);
    out.append(json ? "\"}\n" : "\n");
    if (out.size() >= 1 << 16) {
      write(out);
      out.clear();
    }
  }
  if (!out.empty()) write(out);
}

}  // namespace dov
