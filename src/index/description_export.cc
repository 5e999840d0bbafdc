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
// folder's start to the next folder's are listed in that folder. An entry
// whose shown name is that of one of the folder's entry lines has that
// line's host name (a short name is the only one of its form in its
// folder); every other entry (a folder's header, a summary line) has an
// empty host path. No folder is read again.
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

#include <array>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"
#include "platform/pc/cp437.h"

namespace dov {

namespace {

constexpr std::size_t kShownName = 13;
constexpr std::size_t kWriteBytes = 1 << 16;  // the output is written in pieces of about this

void AppendHex(std::string& out, std::string_view prefix, unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.append(prefix);
  out.push_back(kDigits[(value >> 4) & 15]);
  out.push_back(kDigits[value & 15]);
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

// The bytes of printable ASCII that stand for themselves in either format.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x7F; ++b) plain[static_cast<std::size_t>(b)] = b != '\\' && b != '"';
  return plain;
}();

// Eight bytes at p are all plain: none below 0x20, none from 0x7F on, no
// backslash and no quote.
bool EightPlain(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t below = (w - kOnes * 0x20) & ~w & kHigh;  // a byte below 0x20
  const std::uint64_t high = (w + kOnes) & kHigh;               // a byte from 0x7F on
  return ((w & kHigh) | below | high | hasZero(w ^ (kOnes * '\\')) | hasZero(w ^ (kOnes * '"'))) ==
         0;
}

void AppendField(std::string& out, std::string_view bytes, bool dosText, ExportFormat format) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t plain = i;
    while (plain + 8 <= bytes.size() && EightPlain(bytes.data() + plain)) plain += 8;
    while (plain < bytes.size() && kPlain[static_cast<std::uint8_t>(bytes[plain])]) ++plain;
    if (plain > i) {
      out.append(bytes.substr(i, plain - i));
      i = plain;
      continue;
    }
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (dosText) {
      // The line-end and tab bytes are those characters, every other code its glyph.
      const bool control = byte == '\t' || byte == '\n' || byte == '\r';
      AppendChar(out, control ? byte : Cp437ToUnicode(byte), false, format);
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t n = DecodeUtf8(bytes.substr(i), c);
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
      std::string dos(folder >= 0 ? folders.DosPath(f) : "");
      if (!dos.empty() && dos.back() != '\\') dos.push_back('\\');
      folderField = ExportField(dos, true, format);
    }
    const std::string_view text = entries.entryText.at(k);
    host.clear();
    if (folder >= 0) {
      host = folders.HostPath(f);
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
