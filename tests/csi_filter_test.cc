/*
 * Checks which terminal input bytes CsiFilter lets through: text and key sequences pass, other
 * control sequences vanish. Each case feeds its pieces in order, then flushes, and compares
 * everything that came out. State is kept between Feed calls, so a sequence may be cut at any
 * byte.
 */
#include "platform/host/csi_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dov {
namespace {

struct FilterCase {
  const char* name;
  // Chooses how high bytes are read. With true, 0x9B inside a character such as C4 9B is kept as
  // text; standing alone it starts a sequence in either mode.
  bool utf8;
  std::vector<std::string> pieces;  // fed one after the other
  std::string passed;               // everything that went on, Flush included
};

class CsiFilterCases : public ::testing::TestWithParam<FilterCase> {};

TEST_P(CsiFilterCases, PassesKeysAndDropsTheRest) {
  const FilterCase& c = GetParam();
  CsiFilter filter(c.utf8);
  std::string passed;
  for (const std::string& piece : c.pieces) passed += filter.Feed(piece);
  // Flush decides about bytes still held: a lone ESC comes out as a key, while an unfinished
  // "\x1b[?1" is dropped. Nothing may be held afterwards.
  passed += filter.Flush();
  EXPECT_EQ(passed, c.passed);
  EXPECT_FALSE(filter.holding());
}

// A passed sequence that began with the single byte 0x9B comes out rewritten with ESC [. A dropped
// sequence takes the ESC bytes before it along: in "\x1b\x1b[?1c[" only the last "[" remains,
// since a surviving ESC would join it to form a new sequence. A control byte inside a sequence
// spoils it but does not end it, so "\x1b[1\x01" still swallows the "A" of the next piece and only
// "b" passes. Oversized numbers, too many parameters and overlong sequences are dropped whole,
// without harming a valid sequence that follows.
INSTANTIATE_TEST_SUITE_P(
    Table, CsiFilterCases,
    ::testing::Values(
        FilterCase{"text", true, {"abc\r"}, "abc\r"},
        FilterCase{"cursor_key", true, {"\x1b[A"}, "\x1b[A"},
        FilterCase{"ctrl_left", true, {"\x1b[1;5D"}, "\x1b[1;5D"},
        FilterCase{"f10_split", true, {"\x1b", "[2", "1~x"}, "\x1b[21~x"},
        FilterCase{"ss3_f2", true, {"\x1bOQ"}, "\x1bOQ"},
        FilterCase{"alt_letter",
                   true,
                   {"\x1b"
                    "a"},
                   "\x1b"
                   "a"},
        FilterCase{"lone_esc", true, {"\x1b"}, "\x1b"},
        FilterCase{"two_escs", true, {"\x1b\x1b[B"}, "\x1b\x1b[B"},
        FilterCase{"intermediate_dropped", true, {"a\x1b[, Cb"}, "ab"},
        FilterCase{"intermediate_late", true, {"\x1b[1;5 A", "z"}, "z"},
        FilterCase{"private_dropped", true, {"\x1b[?1;2c\x1b[B"}, "\x1b[B"},
        FilterCase{"mouse_dropped", true, {"\x1b[<0;3;4M"}, ""},
        FilterCase{"key_code_without_code_dropped",
                   true,
                   {"\x1b\x1b\x1b[u\x1b[;5u\x1b[97;5u"},
                   "\x1b[97;5u"},
        FilterCase{"unfinished_dangerous_dropped", true, {"\x1b[?1"}, ""},
        FilterCase{"control_byte_inside", true, {"\x1b[1\x01", "A", "b"}, "b"},
        FilterCase{"high_byte_inside_raw",
                   false,
                   {"\x9b\xa4"
                    "9;P"
                    "x"},
                   "x"},
        FilterCase{"utf8_character", true, {"\xc3\xa9\xc4\x9b"}, "\xc3\xa9\xc4\x9b"},
        FilterCase{"stray_csi_byte_utf8",
                   true,
                   {"\x9b?A\x9b"
                    "B"},
                   "\x1b[B"},
        FilterCase{"c1_control_dropped",
                   true,
                   {"a\x85\x90"
                    "b"},
                   "ab"},
        FilterCase{"linux_console_f1", true, {"\x1b[[A\x1b[[x"}, "\x1b[[A"},
        FilterCase{"esc_with_c1", true, {"\x1b\x82[/A"}, "[/A"},
        FilterCase{"esc_before_dropped_sequence", true, {"\x1b\x1b[?1c["}, "["},
        FilterCase{"csi_byte_raw",
                   false,
                   {"\x9b?A\x9b"
                    "B"},
                   "\x1b[B"},
        FilterCase{"huge_parameter", true, {"\x1b[99999999999u\x1b[65;5u"}, "\x1b[65;5u"},
        FilterCase{"many_parameters", true, {"\x1b[;;;;1;u\x1b[27;5;9~"}, "\x1b[27;5;9~"},
        FilterCase{"too_long", true, {"\x1b[" + std::string(80, '1') + "A"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dov
