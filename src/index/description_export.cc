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
// short names of its folder's host names, made as the listing made them;
// only the folders on the way to the one being exported are held. The
// listing was made with sdir.txt in the listed folder, which is gone now, so
// that name takes part in the short names there as it did in the listing.
// A name that is no longer there gives an empty host path.
//
// Fields: texts of code page 437 are given as the screen shows their glyphs
// (Cp437ToUnicode), host names as their UTF-8. In tab-separated values a
// tab, LF, CR and backslash are \t, \n, \r and \\, any other control
// character is \xHH (\u0080 to \u009f for the C1 controls), and a host byte
// that is not UTF-8 is \xHH. In JSON the escapes are JSON's own, and a host
// byte that is not UTF-8 is \u00HH, the character of its number. No raw
// control byte is ever written.
#include "index/description_export.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/dos/short_names.h"
#include "platform/pc/cp437.h"

namespace dov {

namespace {

constexpr std::string_view kHeaderPrefix = " Directory of ";
constexpr std::string_view kOwnHeader = "Directory of ";
constexpr std::size_t kShownName = 13;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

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

// "NAME.EXT" of a file or folder line.
std::string DottedName(std::string_view text) {
  std::string name(TrimEnd(text.substr(0, 8)));
  const std::string_view ext = TrimEnd(text.substr(9, 3));
  if (!ext.empty()) {
    name.push_back('.');
    name.append(ext);
  }
  return name;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (DosUpper(static_cast<std::uint8_t>(a[i])) != DosUpper(static_cast<std::uint8_t>(b[i])))
      return false;
  return true;
}

// The host folders of the listed folders on the way to the current one.
class HostFolders {
 public:
  explicit HostFolders(const Drive& drive) : drive_(drive) {}

  void Enter(const std::string& dosPath) {
    while (!levels_.empty() && !IsBelow(dosPath, levels_.back().dos)) levels_.pop_back();
    levels_.emplace_back();
    levels_.back().dos = dosPath;
  }

  // The host path of a short name in the current folder, "/"-joined; empty
  // when it is not there.
  std::string HostPathOf(const std::string& shortName) {
    if (levels_.empty()) return {};
    const Level& level = Named(levels_.size() - 1);
    if (!level.host) return {};
    const auto it = level.names.find(shortName);
    if (it == level.names.end()) return {};
    std::string path;
    for (const std::string& c : *level.host) path.append(c).push_back('/');
    path.append(it->second);
    return path;
  }

 private:
  struct Level {
    std::string dos;
    bool looked = false;
    std::optional<HostPath> host;
    std::unordered_map<std::string, std::string> names;  // short name to host name
  };

  // path lies below folder (both DOS paths).
  static bool IsBelow(std::string_view path, std::string_view folder) {
    if (!path.starts_with(folder) || path.size() == folder.size()) return false;
    return folder.back() == '\\' || path[folder.size()] == '\\';
  }

  // Level i, with its host path and names looked up.
  const Level& Named(std::size_t i) {
    Level& level = levels_[i];
    if (level.looked) return level;
    level.looked = true;
    std::optional<HostPath> host;
    if (i > 0) {
      const Level& parent = Named(i - 1);
      std::string_view rest = std::string_view(level.dos).substr(parent.dos.size());
      if (!rest.empty() && rest[0] == '\\') rest.remove_prefix(1);
      const auto it = parent.names.find(std::string(rest));
      if (parent.host && rest.find('\\') == std::string_view::npos && it != parent.names.end()) {
        host = *parent.host;
        host->push_back(it->second);
      }
    }
    if (!host) {
      const Drive::Resolved r = drive_.Resolve(level.dos);
      if (r.exists && r.isDirectory) host = r.components;
    }
    if (!host) return level;
    std::optional<std::vector<std::string>> names = ReadFolderNames(drive_.fileSystem(), *host);
    if (!names) return level;
    if (*host == drive_.current()) {
      bool listing = false;
      for (const std::string& n : *names) listing = listing || SameIgnoringCase(n, "sdir.txt");
      if (!listing) names->push_back("sdir.txt");
    }
    const std::vector<ShortName> shortNames = MakeShortNames(*names);
    for (std::size_t n = 0; n < names->size(); ++n)
      level.names.emplace(shortNames[n].Dotted(), (*names)[n]);
    level.host = std::move(host);
    return level;
  }

  const Drive& drive_;
  std::vector<Level> levels_;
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

std::string ExportField(std::string_view bytes, bool dosText, ExportFormat format) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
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
  return out;
}

void ExportDescriptions(const EntryTable& entries, const std::vector<std::string>& folders,
                        const Drive& drive, ExportFormat format,
                        const std::function<void(std::string_view)>& write) {
  const bool json = format == ExportFormat::kJsonLines;
  std::string out;
  if (!json) out = "folder\tname\tpath\tdescription\n";
  HostFolders hostFolders(drive);
  std::size_t folder = 0;  // folders before the current one, plus one
  std::string folderField;
  for (std::int64_t k = 1; k < entries.entryCount; ++k) {
    const std::string_view text = entries.entryText.at(k);
    if (IsHeaderEntry(text)) {
      if (folder < folders.size()) {
        std::string dos = folders[folder];
        if (dos.back() != '\\') dos.push_back('\\');
        hostFolders.Enter(folders[folder]);
        folderField = ExportField(dos, true, format);
      } else {
        folderField.clear();
      }
      ++folder;
    }
    const std::string_view description = TrimEnd(entries.description.at(k));
    if (description.empty()) continue;
    const std::string name(TrimEnd(text.substr(0, kShownName)));
    const std::string host = IsListedName(text) ? hostFolders.HostPathOf(DottedName(text)) : "";
    if (json) {
      out.append("{\"folder\":\"").append(folderField);
      out.append("\",\"name\":\"").append(ExportField(name, true, format));
      out.append("\",\"path\":\"").append(ExportField(host, false, format));
      out.append("\",\"description\":\"").append(ExportField(description, true, format));
      out.append("\"}\n");
    } else {
      out.append(folderField).push_back('\t');
      out.append(ExportField(name, true, format)).push_back('\t');
      out.append(ExportField(host, false, format)).push_back('\t');
      out.append(ExportField(description, true, format)).push_back('\n');
    }
    if (out.size() >= 1 << 16) {
      write(out);
      out.clear();
    }
  }
  if (!out.empty()) write(out);
}

}  // namespace dov
