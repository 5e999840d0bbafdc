// Code page 437, the PC's character set, as the terminal shows it and as
// typed characters enter the program; every code 0 to 255 has a glyph.
#pragma once

#include <cstdint>
#include <optional>

namespace dov {

// The Unicode glyph of a code; never a control code point.
char32_t Cp437ToUnicode(std::uint8_t code);

// The code of a typed character. ASCII 32 to 126 map to themselves, every
// other glyph of Cp437ToUnicode to its code (U+0020 is 32, never 0), and a few
// look-alikes to the code whose glyph they resemble (Greek beta to 225, micro
// sign and mu to 230, ...). Control code points (U+0000 to U+001F, U+007F to
// U+009F) and characters the code page lacks have no code.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// A printable ASCII character (32 to 126) that stands for the code on a
// terminal without UTF-8: the code itself for 32 to 126, a blank for 0 and
// 255, the base letter for accented letters, '-', '=', '|' and '+' for box
// drawing, '#' for blocks and shades, a look-alike or '?' for the rest.
char Cp437AsciiStandIn(std::uint8_t code);

}  // namespace dov
