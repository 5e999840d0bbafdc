// The escapes. Runs of printable ASCII are copied eight bytes at a time:
// an export of a million entries is mostly such runs.
#include "platform/pc/escape.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"
#include "platform/pc/cp437.h"

namespace dov {

namespace {

void AppendHex(std::string& out, std::string_view prefix, unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.append(prefix);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out.push_back(kDigits[(value >> shift) & 15]);
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The embeddings, overrides and isolates, which reorder the text after them
// on a terminal that follows them.
bool IsBidiControl(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// A host byte that is not UTF-8.
void AppendRawByte(std::string& out, std::uint8_t byte, EscapeStyle style) {
  AppendHex(out, style == EscapeStyle::kJson ? "\\u00" : "\\x", byte, 2);
}

// One character; keepBackslash for the separators of a DOS path on a line.
void AppendChar(std::string& out, char32_t c, EscapeStyle style, bool keepBackslash) {
  const bool json = style == EscapeStyle::kJson;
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
      out.append(keepBackslash ? "\\" : "\\\\");
      return;
    case '"':
      out.append(json ? "\\\"" : "\"");
      return;
  }
  if (IsControl(c))
    AppendHex(out, json || c >= 0x80 ? "\\u00" : "\\x", static_cast<unsigned>(c), 2);
  else if (IsBidiControl(c))
    AppendHex(out, "\\u", static_cast<unsigned>(c), 4);
  else
    AppendUtf8(out, c);
}

// The bytes of printable ASCII that stand for themselves in every style
// (a quote, which stands for itself in two, is left to AppendChar).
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

// The plain bytes from i on, copied onto out; where they end.
std::size_t CopyPlain(std::string& out, std::string_view bytes, std::size_t i) {
  std::size_t plain = i;
  while (plain + 8 <= bytes.size() && EightPlain(bytes.data() + plain)) plain += 8;
  while (plain < bytes.size() && kPlain[static_cast<std::uint8_t>(bytes[plain])]) ++plain;
  out.append(bytes.substr(i, plain - i));
  return plain;
}

}  // namespace

void AppendEscapedHostBytes(std::string& out, std::string_view bytes, EscapeStyle style) {
  for (std::size_t i = CopyPlain(out, bytes, 0); i < bytes.size(); i = CopyPlain(out, bytes, i)) {
    char32_t c = 0;
    const std::size_t n = DecodeUtf8(bytes.substr(i), c);
    if (n == 0) {
      AppendRawByte(out, static_cast<std::uint8_t>(bytes[i]), style);
      ++i;
    } else {
      AppendChar(out, c, style, false);
      i += n;
    }
  }
}

void AppendEscapedDosText(std::string& out, std::string_view text, EscapeStyle style) {
  const bool keepBackslash = style == EscapeStyle::kLine;
  for (std::size_t i = CopyPlain(out, text, 0); i < text.size(); i = CopyPlain(out, text, i)) {
    const auto code = static_cast<std::uint8_t>(text[i++]);
    // The line-end and tab codes are those characters, every other code its glyph.
    const bool control = code == '\t' || code == '\n' || code == '\r';
    AppendChar(out, control ? code : Cp437ToUnicode(code), style, keepBackslash);
  }
}

std::string EscapedHostName(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendEscapedHostBytes(out, bytes, EscapeStyle::kLine);
  return out;
}

std::string EscapedDosText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedDosText(out, text, EscapeStyle::kLine);
  return out;
}

}  // namespace dov
