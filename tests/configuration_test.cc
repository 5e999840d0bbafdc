/*
 * Feeds index.cfg contents to ReadConfiguration and checks which line ends up in which slot of
 * configLines. A table of inputs covers line ends, comments, blanks, control bytes and the slot
 * limit. Separate tests cover the failures, which arrive as a DosError with a number.
 */
#include "app/configuration.h"

#include <gtest/gtest.h>

#include "support/test_pc.h"

namespace dov {
namespace {

using testing::TestPc;

struct ConfigCase {
  const char* name;
  std::string bytes;
  std::string status;              // StatusText afterwards
  std::vector<std::string> slots;  // slots 3.. that must hold these texts
};

class ConfigurationCases : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigurationCases, FillsTheSlots) {
  const ConfigCase& c = GetParam();
  TestPc pc;
  pc.WriteFile("index.cfg", c.bytes);
  ReadConfiguration(pc.files, pc.tables.configLines, pc.program);
  // The path is the same for every input, so a first line such as "x" or "1" does not change it.
  EXPECT_EQ(pc.tables.configLines.UsersPath(), "kestrum\\users");
  EXPECT_EQ(pc.tables.configLines.StatusText(), c.status);
  // Entry i belongs to slot 3 + i. In eleven_lines_keep_ten the last entry, i = 7, shows that slot
  // 10 still holds "10" and was not overwritten by the eleventh line.
  for (std::size_t i = 0; i < c.slots.size(); ++i)
    EXPECT_EQ(pc.tables.configLines[3 + i], c.slots[i]) << "slot " << 3 + i;
  EXPECT_EQ(pc.OpenFiles(), 0);
}

const std::string CRLF = "\r\n";

// A '#' line gives its slot to the line after it, but stays when nothing follows: "x", "#note"
// leaves "#note" as the status. The '#' must be the very first character, before blanks are
// trimmed. Literals are split after \x1a because a following 'a' or 'c' would be read as another
// hex digit, and byte_0_dropped passes its length, 8, so the string does not stop at the zero
// byte.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigurationCases,
    ::testing::Values(
        ConfigCase{"empty", "", "", {}},
        ConfigCase{"first_byte_26",
                   "\x1a"
                   "a\r\nb\r\n",
                   "",
                   {}},
        ConfigCase{"comments_only", "#a\r\n#b\r\n#c\r\n", "", {}},
        ConfigCase{"comment_line_blanks", "#c\r\nx\r\n  Status line  \r\n", "Status line", {}},
        ConfigCase{"trailing_comment_stays", "x\r\n#note\r\n", "#note", {}},
        ConfigCase{"comment_replaced", "x\r\n#note\r\nStatus\r\n", "Status", {}},
        ConfigCase{"blanks_only", "x\r\n    \r\n", "", {}},
        ConfigCase{"tab_kept", "x\r\n\tText \r\n", "\tText", {}},
        ConfigCase{"no_final_line_end", "x\r\nlast", "last", {}},
        ConfigCase{"byte_26_inside",
                   "x\r\nab\x1a"
                   "cd\r\nmore\r\n",
                   "ab",
                   {""}},
        ConfigCase{"lf_only_is_one_line", "x\nStatus\n", "", {}},
        ConfigCase{"cr_alone_ends_lines", "a\rb\r", "b", {}},
        ConfigCase{"byte_0_dropped", std::string("x\r\nS\0t\r\n", 8), "St", {}},
        ConfigCase{"blank_then_hash_is_no_comment", "x\r\n #no\r\nthird\r\n", "#no", {"third"}},
        ConfigCase{"eleven_lines_keep_ten",
                   "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n#c\r\n",
                   "2",
                   {"3", "4", "5", "6", "7", "8", "9", "10"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Configuration, MissingFileIsError53) {
  TestPc pc;
  try {
    ReadConfiguration(pc.files, pc.tables.configLines, pc.program);
    FAIL() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(e.number(), 53);
  }
}

TEST(Configuration, DirectoryInTheWayIsError75) {
  TestPc pc;
  // A directory under the file's name must give 75, distinct from the 53 of a missing file.
  std::filesystem::create_directory(pc.root / "index.cfg");
  try {
    ReadConfiguration(pc.files, pc.tables.configLines, pc.program);
    FAIL() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(e.number(), 75);
  }
}

TEST(Configuration, LineOf32767CharactersIsError5) {
  TestPc pc;
  pc.WriteFile("index.cfg", "x\r\n" + std::string(32767, 'a') + "\r\n");
  try {
    ReadConfiguration(pc.files, pc.tables.configLines, pc.program);
    FAIL() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(e.number(), 5);
  }
}

}  // namespace
}  // namespace dov
