// Every code 0 to 255 has a printable glyph: code 0 is shown as a blank, 1 to
// 31 and 127 as the glyphs of the PC's character ROM (smiley faces, card
// suits, arrows, the house), 128 to 255 as the standard table (accented
// letters, box drawing, blocks, Greek and mathematical signs; 255 is the
// no-break space). So no byte of screen content ever reaches a terminal as a
// control code.
#include "platform/pc/cp437.h"

#include <algorithm>
#include <array>

namespace dov {
namespace {

// A character and the code that stands for it.
struct LookAlike {
  char32_t ch;
  std::uint8_t code;
};

// Glyphs of the codes 0 to 255.
// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0-31: blank, then the character ROM's glyphs for the control codes
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 32-127: ASCII, 127 the house
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 128-255
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

// The codes 1 to 255 in the order of their glyphs (the lowest code first
// where two share one), for the way back.
constexpr auto kByGlyph = [] {
  std::array<LookAlike, 255> byGlyph{};
  for (int code = 1; code < 256; ++code)
    byGlyph[code - 1] = {kGlyphs[code], static_cast<std::uint8_t>(code)};
  std::sort(byGlyph.begin(), byGlyph.end(), [](const LookAlike& a, const LookAlike& b) {
    return a.ch < b.ch || (a.ch == b.ch && a.code < b.code);
  });
  return byGlyph;
}();

// Typed characters that look like a code's glyph without being it.
constexpr std::array<LookAlike, 7> kLookAlikes = {{
    {U'β', 225},  // beta for sharp s
    {U'μ', 230},  // Greek mu for the micro sign
    {U'Ω', 234},  // ohm sign for omega
    {U'ϕ', 237},  // phi symbol
    {U'∅', 237},  // empty set
    {U'∈', 238},  // element of
    {U'∑', 228},  // n-ary sum
}};

// ASCII stand-ins: codes 0-31, then 127-255 (index code - 127 + 32).
constexpr char kLowStandIns[] = " @@****.#o#oodd*><|!PS_|^v><L-^v";
constexpr char kHighStandIns[] =
    "^"                  // 127
    "CueaaaaceeeiiiAA"   // 128-143
    "EaAooouuyOUcLYPf"   // 144-159
    "aiounNao?--%%!<>"   // 160-175
    "###|++++++|+++++"   // 176-191
    "++++-++++++++=++"   // 192-207
    "+++++++++++#####"   // 208-223
    "aBGpSsutFTOd8oen"   // 224-239
    "=+><||/~o..vn2# ";  // 240-255

static_assert(sizeof(kLowStandIns) == 32 + 1);
static_assert(sizeof(kHighStandIns) == 129 + 1);

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) { return kGlyphs[code]; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<std::uint8_t>(ch);
  if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return std::nullopt;
  const auto glyph = std::lower_bound(kByGlyph.begin(), kByGlyph.end(), ch,
                                      [](const LookAlike& l, char32_t c) { return l.ch < c; });
  if (glyph != kByGlyph.end() && glyph->ch == ch) return glyph->code;
  for (const LookAlike& l : kLookAlikes) {
    if (l.ch == ch) return l.code;
  }
  return std::nullopt;
}

char Cp437AsciiStandIn(std::uint8_t code) {
  if (code < 32) return kLowStandIns[code];
  if (code < 127) return static_cast<char>(code);
  return kHighStandIns[code - 127];
}

}  // namespace dov
