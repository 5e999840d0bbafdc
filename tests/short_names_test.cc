#include "platform/dos/short_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace dov {
namespace {

struct Case {
  std::string host;
  std::string dos;  // the dotted short name
};

void PrintTo(const Case& c, std::ostream* os) { *os << ::testing::PrintToString(c.host); }

class AloneInItsFolder : public ::testing::TestWithParam<Case> {};

TEST_P(AloneInItsFolder, GetsItsShortName) {
  const Case& c = GetParam();
  EXPECT_EQ(MakeShortNames({c.host}).front().Dotted(), c.dos);
}

INSTANTIATE_TEST_SUITE_P(
    ShortNames, AloneInItsFolder,
    ::testing::Values(Case{"readme.txt", "README.TXT"}, Case{"Makefile", "MAKEFILE"},
                      Case{"main.c", "MAIN.C"}, Case{"Report 2026.docx", "REPORT~1.DOC"},
                      Case{"my file.txt", "MYFILE.TXT"},  // blanks dropped, then it fits
                      Case{"Holiday Pictures", "HOLIDA~1"}, Case{"inbox.mbox", "INBOX~1.MBO"},
                      Case{"a+b=c[1].txt", "A_B_C_1_.TXT"}, Case{"x.tar.gz", "X_TAR~1.GZ"},
                      Case{"name.", "NAME"}, Case{"it's (me)", "IT'S(ME)"},
                      Case{".profile", "~1.PRO"},
                      // UTF-8 into code page 437; capitals where the code page has them
                      Case{"caf\xc3\xa9.txt", "CAF\x90.TXT"}, Case{"na\xc3\xafve", "NA\x8bVE"},
                      Case{"\xc3\xa4\xc3\xb6\xc3\xbc", "\x8e\x99\x9a"},
                      Case{"\xe6\x97\xa5\xe6\x9c\xac.txt", "__.TXT"},
                      // a glyph whose code is a control code, invalid UTF-8, control bytes
                      Case{"\xe2\x98\xba.txt", "_.TXT"},
                      Case{"a\xff"
                           "b",
                           "A_B"},
                      Case{"a\xc3", "A_"}, Case{"cr\rlf\n", "CR_LF_"}, Case{"eof\x1a", "EOF_"},
                      Case{"esc\x1b[2J", "ESC__2J"}, Case{"del\x7f", "DEL_"},
                      Case{std::string(251, 'a') + ".txt", "AAAAAA~1.TXT"}));

std::vector<std::string> Dotted(const std::vector<std::string>& hosts) {
  std::vector<std::string> out;
  for (const ShortName& n : MakeShortNames(hosts)) out.push_back(n.Dotted());
  return out;
}

TEST(ShortNames, NamesThatDifferOnlyInCaseAreNumberedInByteOrder) {
  EXPECT_EQ(Dotted({"Readme.txt", "README.TXT", "notes"}),
            (std::vector<std::string>{"README~2.TXT", "README~1.TXT", "NOTES"}));
}

TEST(ShortNames, AKeptNameIsNeverGivenTwice) {
  EXPECT_EQ(Dotted({"report 2026.docx", "report~1.doc", "report 2027.docx"}),
            (std::vector<std::string>{"REPORT~2.DOC", "REPORT~1.DOC", "REPORT~3.DOC"}));
}

TEST(ShortNames, FromTenOnTheStemIsShortened) {
  std::vector<std::string> hosts;
  for (int i = 1; i <= 12; ++i) hosts.push_back("longname" + std::to_string(100 + i) + ".text");
  const std::vector<std::string> dos = Dotted(hosts);
  EXPECT_EQ(dos[0], "LONGNA~1.TEX");
  EXPECT_EQ(dos[8], "LONGNA~9.TEX");
  EXPECT_EQ(dos[9], "LONGN~10.TEX");
  EXPECT_EQ(dos[11], "LONGN~12.TEX");
}

TEST(ShortNames, HostileNamesGiveDistinctCleanEightDotThreeNames) {
  std::vector<std::string> hosts = {"a\rb",
                                    "a\nb",
                                    "a\x1a"
                                    "b",
                                    "a\x1b"
                                    "b",
                                    "a b",
                                    "a_b",
                                    "A_B",
                                    "\xff\xfe",
                                    "\xfe\xff",
                                    "..",
                                    "...",
                                    " ",
                                    "~1",
                                    "x.y.z",
                                    "x_y.z",
                                    "\t",
                                    "a\0b" + std::string("c")};
  for (int i = 0; i < 30; ++i) hosts.push_back("same prefix " + std::to_string(i));
  const std::vector<ShortName> names = MakeShortNames(hosts);
  std::set<std::string> seen;
  for (const ShortName& n : names) {
    EXPECT_GE(n.base.size(), 1u);
    EXPECT_LE(n.base.size(), 8u);
    EXPECT_LE(n.ext.size(), 3u);
    for (char c : n.Dotted()) {
      const auto code = static_cast<unsigned char>(c);
      EXPECT_TRUE(code >= 32 && code != 127 && c != ' ') << "code " << int(code);
    }
    EXPECT_TRUE(seen.insert(n.Dotted()).second) << "given twice: " << n.Dotted();
  }
}

TEST(ShortNames, CodePageSpellingsGoBothWays) {
  EXPECT_EQ(HostNameToCp437("caf\xc3\xa9"), "caf\x82");
  EXPECT_EQ(Cp437ToHostName("caf\x82"), "caf\xc3\xa9");
  EXPECT_EQ(DosUpper("caf\x82 x"), "CAF\x90 X");
}

}  // namespace
}  // namespace dov
