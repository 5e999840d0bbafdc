// The export. An entry is listed when its description, without the blanks
// that pad it at the end, is not empty; the description is given as it was
// typed: without the two blanks that every record puts before it and without
// the padding at its end (a blank the operator typed first stays). The shown name is the entry's
// first 13 characters (the 12 of the record key and the one after them, as the editor reads them
// from the screen) without trailing blanks.
//
// Folders: the parser marks where each folder's entries begin, and the
// listing handed on each folder's DOS path and the host names behind its
// entry lines, as it wrote them (ListedFolders): the entries from a
// folder's start to the next folder's are listed in that folder, whose
// paths are made once for them all. An entry
// whose shown name is that of one of the folder's entry lines has that
// line's host name (a short name is the only one of its form in its
// folder); every other entry (a folder's header, a summary line) has an
// empty host path. No folder is read again.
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

#include <cstdint>

#include "base/utf8.h"
#include "platform/pc/cp437.h"
#include "platform/pc/escape.h"

namespace dov {

namespace {

constexpr std::size_t kShownName = 13;
constexpr std::size_t kWriteBytes = 1 << 16;  // the output is written in pieces of about this

EscapeStyle StyleOf(ExportFormat format) {
  return format == ExportFormat::kJsonLines ? EscapeStyle::kJson : EscapeStyle::kTabSeparated;
}

void AppendField(std::string& out, std::string_view bytes, bool dosText, ExportFormat format) {
  if (dosText)
    AppendEscapedDosText(out, bytes, StyleOf(format));
  else
    AppendEscapedHostBytes(out, bytes, StyleOf(format));
}

std::string_view TrimEnd(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return s.substr(0, end);
}

}  // namespace

std::string DosTextToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::string ExportField(std::string_view bytes, bool dosText, ExportFormat format) {
  std::string out;
  out.reserve(bytes.size());
  AppendField(out, bytes, dosText, format);
  return out;
}

void ExportDescriptions(const EntryTable& entries, const ListedFolders& folders,
                        ExportFormat format, const std::function<void(std::string_view)>& write) {
  const bool json = format == ExportFormat::kJsonLines;
  using namespace std::string_view_literals;
  const std::string_view lineStart = json ? "{\"folder\":\""sv : ""sv;
  const std::string_view beforeName = json ? "\",\"name\":\""sv : "\t"sv;
  const std::string_view beforePath = json ? "\",\"path\":\""sv : "\t"sv;
  const std::string_view beforeDescription = json ? "\",\"description\":\""sv : "\t"sv;
  const std::string_view lineEnd = json ? "\"}\n"sv : "\n"sv;

  std::string out;
  if (!json) out = "folder\tname\tpath\tdescription\n";
  std::int64_t fieldOf = -2;  // the folder whose field folderField is
  std::string folderField;
  std::string folderHost;   // the folder's host path
  std::size_t namesAt = 0;  // where the folder's names are looked up from
  std::string host;
  // The descriptions are walked, not looked up entry by entry.
  entries.description.ForEachWritten([&](std::int64_t k, std::string_view description) {
    description = TrimEnd(description);
    if (k < 1 || k >= entries.entryCount || description.empty()) return;
    for (int blank = 0; blank < 2 && description.starts_with(' '); ++blank)
      description.remove_prefix(1);
    std::int64_t folder = FolderOf(entries, k);
    if (folder >= static_cast<std::int64_t>(folders.size())) folder = -1;
    const auto f = static_cast<std::size_t>(folder);
    if (folder != fieldOf) {
      fieldOf = folder;
      namesAt = 0;
      std::string dos = folder >= 0 ? folders.DosPath(f) : std::string();
      if (!dos.empty() && dos.back() != '\\') dos.push_back('\\');
      folderField = ExportField(dos, true, format);
      folderHost = folder >= 0 ? folders.HostPath(f) : std::string();
    }
    const std::string_view text = entries.entryText.at(k);
    host.clear();
    if (folder >= 0) {
      host = folderHost;
      if (!folders.AppendHostName(f, text, namesAt, host)) host.clear();
    }
    out.append(lineStart).append(folderField).append(beforeName);
    AppendField(out, TrimEnd(text.substr(0, kShownName)), true, format);
    out.append(beforePath);
    AppendField(out, host, false, format);
    out.append(beforeDescription);
    AppendField(out, description, true, format);
    out.append(lineEnd);
    if (out.size() >= kWriteBytes) {
      write(out);
      out.clear();
    }
  });
  if (!out.empty()) write(out);
}

}  // namespace dov
