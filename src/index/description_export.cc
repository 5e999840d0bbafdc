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
// Host paths: the listing keeps, for the export, the host names behind the
// entry lines of each folder it lists (ListedNames), so the n-th file or
// folder line of a folder is the n-th name kept for it: the very name that
// the line was written for, and no folder is read again. A name that is the
// line's own in small letters is not kept but made from the line. A folder whose
// kept names are not those of its lines (another header, another number of
// lines) gives empty host paths.
//
// Fields: texts of code page 437 are given as the screen shows their glyphs
// (Cp437ToUnicode), except a tab, LF and CR, which are those characters
// (escaped); host names as their UTF-8. In tab-separated values a
// tab, LF, CR and backslash are \t, \n, \r and \\, any other control
// character is \xHH (\u0080 to \u009f for the C1 controls), a bidirectional
// control \u202a to \u202e or \u2066 to \u2069, and a host byte that is not
// UTF-8 is \xHH. In JSON the escapes are JSON's own, and a host byte that is
// not UTF-8 is \u00HH, the character of its number. No raw control byte and
// no raw bidirectional control is ever written (platform/pc/escape.h, the
// escapes of every line about host names).
#include "index/description_export.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>

#include "base/utf8.h"
#include "platform/pc/cp437.h"
#include "platform/pc/escape.h"

namespace dov {

namespace {

constexpr std::string_view kHeaderPrefix = " Directory of ";
constexpr std::string_view kOwnHeader = "Directory of ";
constexpr std::size_t kShownName = 13;
constexpr std::size_t kLinesPerPart = 2048;  // the lines that one thread makes at a time
constexpr int kMostParts = 4;                // made at a time: more take room, and gain little

std::string_view TrimEnd(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return s.substr(0, end);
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

// Where the host names of one folder's file and folder lines are read
// from, line by line in order: the names the listing kept for its section,
// when that section is the folder's (the same header and as many lines);
// otherwise no line has a host name.
class FolderNames {
 public:
  FolderNames() = default;
  FolderNames(const ListedFolder* kept, std::string_view dosPath, std::int64_t lines) {
    if (!kept || kept->dosPath != dosPath) return;
    const auto count = std::count(kept->names.begin(), kept->names.end(), '\0');
    if (count != lines) return;
    names_ = kept->names;
    prefix_ = kept->hostPath;
    known_ = true;
  }

  // Appends the host path of the folder's line-th line (counted from 0;
  // never below one asked before), whose entry text is text.
  void AppendHostPath(std::int64_t line, std::string_view text, std::string& path) {
    if (!known_) return;
    for (; at_ < line; ++at_) names_.remove_prefix(names_.find('\0') + 1);
    path.append(prefix_);
    if (names_[0] == '\0')
      AppendLowerCaseName(text, path);
    else
      path.append(names_.substr(0, names_.find('\0')));
  }

 private:
  bool known_ = false;
  std::string_view names_;  // from the at_-th line's on
  std::int64_t at_ = 0;
  std::string_view prefix_;  // the folder's host path and "/"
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

namespace {

EscapeStyle StyleOf(ExportFormat format) {
  return format == ExportFormat::kJsonLines ? EscapeStyle::kJson : EscapeStyle::kTabSeparated;
}

void AppendField(std::string& out, std::string_view bytes, bool dosText, ExportFormat format) {
  if (dosText)
    AppendEscapedDosText(out, bytes, StyleOf(format));
  else
    AppendEscapedHostBytes(out, bytes, StyleOf(format));
}

}  // namespace

std::string ExportField(std::string_view bytes, bool dosText, ExportFormat format) {
  std::string out;
  out.reserve(bytes.size());
  AppendField(out, bytes, dosText, format);
  return out;
}

void ExportDescriptions(const EntryTable& entries, const std::vector<std::string>& folders,
                        const ListedNames& listed, ExportFormat format, int threads,
                        const std::function<void(std::string_view)>& write) {
  // The folder of every exported entry, and which of its folder's file and
  // folder lines it is.
  struct Exported {
    std::int64_t entry;
    std::int64_t folder;  // -1: none
    std::int64_t line;    // -1: not a file or folder line
    std::string_view description;
  };
  std::vector<Exported> exported;
  exported.reserve(entries.description.writtenSlots());
  std::vector<std::int64_t> lines(folders.size());  // file and folder lines so far in each folder
  std::int64_t folder = -1;
  std::int64_t line = -1;
  std::int64_t next = 1;  // the first entry not yet looked at
  const auto lookUpTo = [&](std::int64_t k) {
    for (; next <= k; ++next) {
      const std::string_view text = entries.entryText.at(next);
      line = -1;
      if (IsHeaderEntry(text)) ++folder;
      if (folder >= 0 && static_cast<std::size_t>(folder) < folders.size() && IsListedName(text))
        line = lines[static_cast<std::size_t>(folder)]++;
    }
  };
  // The descriptions are walked, not looked up entry by entry.
  entries.description.ForEachWritten([&](std::int64_t k, std::string_view description) {
    description = TrimEnd(description);
    if (k < 1 || k >= entries.entryCount || description.empty()) return;
    lookUpTo(k);
    const bool inFolder = folder >= 0 && static_cast<std::size_t>(folder) < folders.size();
    exported.push_back({k, inFolder ? folder : -1, line, description});
  });
  lookUpTo(entries.entryCount - 1);  // every folder's lines counted

  const bool json = format == ExportFormat::kJsonLines;
  using namespace std::string_view_literals;
  const std::string_view lineStart = json ? "{\"folder\":\""sv : ""sv;
  const std::string_view beforeName = json ? "\",\"name\":\""sv : "\t"sv;
  const std::string_view beforePath = json ? "\",\"path\":\""sv : "\t"sv;
  const std::string_view beforeDescription = json ? "\",\"description\":\""sv : "\t"sv;
  const std::string_view lineEnd = json ? "\"}\n"sv : "\n"sv;
  // The lines of exported[begin, end) onto out.
  const auto formatLines = [&](std::size_t begin, std::size_t end, std::string& out) {
    std::int64_t fieldOf = -2;
    std::string folderField;
    FolderNames names;
    std::string host;
    for (std::size_t i = begin; i < end; ++i) {
      const Exported& e = exported[i];
      if (e.folder != fieldOf) {
        fieldOf = e.folder;
        std::string dos =
            e.folder >= 0 ? folders[static_cast<std::size_t>(e.folder)] : std::string();
        const std::size_t f = static_cast<std::size_t>(e.folder);
        names = e.folder >= 0
                    ? FolderNames(f < listed.folders.size() ? &listed.folders[f] : nullptr, dos,
                                  lines[f])
                    : FolderNames();
        if (!dos.empty() && dos.back() != '\\') dos.push_back('\\');
        folderField = ExportField(dos, true, format);
      }
      const std::string_view text = entries.entryText.at(e.entry);
      const std::string_view name = TrimEnd(text.substr(0, kShownName));
      host.clear();
      if (e.line >= 0) names.AppendHostPath(e.line, text, host);
      out.append(lineStart).append(folderField).append(beforeName);
      AppendField(out, name, true, format);
      out.append(beforePath);
      AppendField(out, host, false, format);
      out.append(beforeDescription);
      AppendField(out, e.description, true, format);
      out.append(lineEnd);
    }
  };

  if (!json) write("folder\tname\tpath\tdescription\n");
  // Parts of the lines are made on several threads at a time, and written
  // in order.
  const std::size_t partsAtOnce = static_cast<std::size_t>(std::clamp(threads, 1, kMostParts));
  std::vector<std::string> parts(partsAtOnce);
  std::vector<std::exception_ptr> failures(partsAtOnce);
  for (std::size_t from = 0; from < exported.size(); from += partsAtOnce * kLinesPerPart) {
    const std::size_t count =
        std::min(partsAtOnce, (exported.size() - from + kLinesPerPart - 1) / kLinesPerPart);
    const auto makePart = [&](std::size_t p) {
      try {
        const std::size_t begin = from + p * kLinesPerPart;
        formatLines(begin, std::min(begin + kLinesPerPart, exported.size()), parts[p]);
      } catch (...) {
        failures[p] = std::current_exception();
      }
    };
    std::vector<std::thread> helpers;
    for (std::size_t p = 1; p < count; ++p) helpers.emplace_back(makePart, p);
    makePart(0);
    for (std::thread& t : helpers) t.join();
    for (std::size_t p = 0; p < count; ++p) {
      if (failures[p]) std::rethrow_exception(failures[p]);
      write(parts[p]);
      parts[p].clear();
    }
  }
}

}  // namespace dov
