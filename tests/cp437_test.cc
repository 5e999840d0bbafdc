/*
 * Checks the mapping between the 256 character codes of the PC and Unicode in both directions, and
 * the plain ASCII replacement for each code. Loops over the codes test general rules such as
 * uniqueness and round trips, and short tables pin single values.
 */
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace dov {
namespace {

// Covers the C0 range, DEL and the C1 range. 0xA0 lies just outside, so the no-break space of code
// 255 passes.
bool IsControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }

TEST(Cp437Test, EveryCodeIsAPrintableGlyphOfItsOwn) {
  std::set<char32_t> seen;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int code = 0; code < 256; ++code) {
    char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_FALSE(IsControl(glyph)) << code;
    // Code 0 shows a space, the same glyph as code 32, so it is left out of the uniqueness check.
    if (code != 0) {
      EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << code << " repeats";
    }
  }
}

TEST(Cp437Test, GlyphsOfKnownCodes) {
  struct Case {
    int code;
    char32_t glyph;
  };
  for (Case c : {Case{0, U' '}, {1, U'☺'},   {3, U'♥'},       {13, U'♪'},  {27, U'←'},  {31, U'▼'},
                 {65, U'A'},    {126, U'~'}, {127, U'⌂'},     {128, U'Ç'}, {130, U'é'}, {176, U'░'},
                 {177, U'▒'},   {178, U'▓'}, {179, U'│'},     {186, U'║'}, {187, U'╗'}, {188, U'╝'},
                 {196, U'─'},   {200, U'╚'}, {201, U'╔'},     {205, U'═'}, {219, U'█'}, {225, U'ß'},
                 {227, U'π'},   {254, U'■'}, {255, U'\u00A0'}}) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(c.code)), c.glyph) << c.code;
  }
}

TEST(Cp437Test, TypedGlyphsGiveTheirCodeBack) {
  // Starts at 1 because code 0 cannot come back: its glyph is a space, which gives 32.
  for (int code = 1; code < 256; ++code) {
    auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code);
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 32);  // never code 0
  // Code 225 is drawn as ß, but a typed β is accepted for it too, so the reverse mapping takes
  // more characters than the forward one produces.
  EXPECT_EQ(UnicodeToCp437(U'β'), 225);
  EXPECT_EQ(UnicodeToCp437(U'μ'), 230);
}

// Codes below 32 have glyphs, but the control characters with those numbers do not map to them:
// code 13 draws ♪, while a typed U'\r' has no code.
TEST(Cp437Test, ControlCodePointsAndForeignCharactersHaveNoCode) {
  for (char32_t ch : {U'\0', U'\t', U'\n', U'\r', U'\x1b', U'\x7f', U'\x85', U'\x9f', U'€', U'中',
                      U'\U0001F600', U'\uFFFD', U'Ā'}) {
    EXPECT_FALSE(UnicodeToCp437(ch).has_value()) << static_cast<long>(ch);
  }
}

TEST(Cp437Test, AsciiStandInsArePrintable) {
  for (int code = 0; code < 256; ++code) {
    char c = Cp437AsciiStandIn(static_cast<std::uint8_t>(code));
    EXPECT_GE(c, 32) << code;
    EXPECT_LE(c, 126) << code;
    // Stops at 126, because code 127 is the glyph ⌂ and needs a replacement.
    if (code >= 32 && code < 127) {
      EXPECT_EQ(c, code);
    }
  }
  struct Case {
    int code;
    char standIn;
  };
  for (Case c : {Case{0, ' '},
                 {130, 'e'},
                 {154, 'U'},
                 {176, '#'},
                 {178, '#'},
                 {179, '|'},
                 {186, '|'},
                 {196, '-'},
                 {201, '+'},
                 {187, '+'},
                 {205, '='},
                 {219, '#'},
                 {255, ' '}}) {
    EXPECT_EQ(Cp437AsciiStandIn(static_cast<std::uint8_t>(c.code)), c.standIn) << c.code;
  }
}

}  // namespace
}  // namespace dov
