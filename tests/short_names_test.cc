/*
 * Checks how the names of a host folder become distinct DOS names of at most eight characters, a
 * dot and three more. MakeShortNames gets all names of a folder at once, because whether a name is
 * kept or numbered depends on the others, and its results stand in the order of the names given.
 * Fixed examples cover single names, collisions and odd bytes. The last test builds random folders
 * and compares each result with ByDefinition, a plain second implementation of the same rules.
 */
#include "platform/dos/short_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace dov {
namespace {

struct Case {
  std::string host;
  std::string dos;  // the dotted short name
};

// Prints the host name quoted and with its unprintable bytes escaped, since several cases hold
// control codes or broken UTF-8.
void PrintTo(const Case& c, std::ostream* os) { *os << ::testing::PrintToString(c.host); }

class AloneInItsFolder : public ::testing::TestWithParam<Case> {};

// With no other name in the folder a numbered name gets ~1.
TEST_P(AloneInItsFolder, GetsItsShortName) {
  const Case& c = GetParam();
  EXPECT_EQ(MakeShortNames({c.host}).front().Dotted(), c.dos);
}

// In "x.tar.gz" the last dot starts the extension and the earlier one becomes an underscore:
// X_TAR, then ~1, then GZ. ".profile" has nothing before its dot, so its base is only the number,
// and its extension is cut to PRO.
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
  for (const DosName& n : MakeShortNames(hosts)) out.push_back(n.Dotted());
  return out;
}

TEST(ShortNames, NamesThatDifferOnlyInCaseAreNumberedInByteOrder) {
  // Both spellings would become README.TXT, so neither keeps it. 'E' sorts before 'e', which gives
  // README.TXT the number 1 though it comes second.
  EXPECT_EQ(Dotted({"Readme.txt", "README.TXT", "notes"}),
            (std::vector<std::string>{"README~2.TXT", "README~1.TXT", "NOTES"}));
}

TEST(ShortNames, AKeptNameIsNeverGivenTwice) {
  // "report~1.doc" already fits and is the only one to give that name, so it is kept and the
  // numbered names skip 1.
  EXPECT_EQ(Dotted({"report 2026.docx", "report~1.doc", "report 2027.docx"}),
            (std::vector<std::string>{"REPORT~2.DOC", "REPORT~1.DOC", "REPORT~3.DOC"}));
}

TEST(ShortNames, FromTenOnTheStemIsShortened) {
  std::vector<std::string> hosts;
  // All twelve have three digits, so byte order is also the order of counting. A base has eight
  // places: ~9 leaves six for the stem, ~10 only five.
  for (int i = 1; i <= 12; ++i) hosts.push_back("longname" + std::to_string(100 + i) + ".text");
  const std::vector<std::string> dos = Dotted(hosts);
  EXPECT_EQ(dos[0], "LONGNA~1.TEX");
  EXPECT_EQ(dos[8], "LONGNA~9.TEX");
  EXPECT_EQ(dos[9], "LONGN~10.TEX");
  EXPECT_EQ(dos[11], "LONGN~12.TEX");
}

TEST(ShortNames, HostileNamesGiveDistinctCleanEightDotThreeNames) {
  // Many of these meet in the same short form; "a\rb", "a\nb", "a_b" and "A_B", for example, all
  // become A_B.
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
  // These share the stem SAMEPR and so run up to two-digit numbers.
  for (int i = 0; i < 30; ++i) hosts.push_back("same prefix " + std::to_string(i));
  const std::vector<DosName> names = MakeShortNames(hosts);
  std::set<std::string> seen;
  for (const DosName& n : names) {
    EXPECT_GE(n.Base().size(), 1u);
    EXPECT_LE(n.Base().size(), 8u);
    EXPECT_LE(n.Ext().size(), 3u);
    for (char c : n.Dotted()) {
      // Codes from 128 up would be negative where char is signed and would fail the test for
      // control codes.
      const auto code = static_cast<unsigned char>(c);
      EXPECT_TRUE(code >= 32 && code != 127 && c != ' ') << "code " << int(code);
    }
    EXPECT_TRUE(seen.insert(n.Dotted()).second) << "given twice: " << n.Dotted();
  }
}

TEST(ShortNames, CodePageSpellingsGoBothWays) {
  // Changing the code page keeps the case: é is 0x82 here, and only DosUpper turns it into 0x90.
  EXPECT_EQ(HostNameToCp437("caf\xc3\xa9"), "caf\x82");
  EXPECT_EQ(Cp437ToHostName("caf\x82"), "caf\xc3\xa9");
  EXPECT_EQ(DosUpper("caf\x82 x"), "CAF\x90 X");
}

// The short names of a folder by their definition, with maps of texts: the
// folder's own algorithm (fixed names, tables kept from folder to folder)
// must give the same.
std::vector<std::string> ByDefinition(const std::vector<std::string>& hosts) {
  struct Form {
    std::string base, ext;
    // True if the name is a valid short name without a number or any cutting.
    bool fits;
  };
  auto allowed = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128 ||
           std::string_view("!#$%&'()-@^_{}~`").find(static_cast<char>(c)) !=
               std::string_view::npos;
  };
  std::vector<Form> forms;
  for (const std::string& host : hosts) {
    std::string name;
    for (char ch : HostNameToCp437(host)) {
      unsigned char c = DosUpper(static_cast<std::uint8_t>(ch));
      // Blanks go before the lengths are measured, so "my file.txt" fits as MYFILE.TXT.
      if (c == ' ') continue;
      if (c != '.' && !allowed(c)) c = '_';
      name.push_back(static_cast<char>(c));
    }
    const std::size_t dot = name.rfind('.');
    Form f{dot == std::string::npos ? name : name.substr(0, dot),
           dot == std::string::npos ? "" : name.substr(dot + 1), false};
    // Must be decided before the dots in the base are replaced, as a name with two dots does not
    // fit however short it is.
    f.fits = std::count(name.begin(), name.end(), '.') <= 1 && !f.base.empty() &&
             f.base.size() <= 8 && f.ext.size() <= 3;
    std::replace(f.base.begin(), f.base.end(), '.', '_');
    forms.push_back(f);
  }
  auto dotted = [](const std::string& base, const std::string& ext) {
    return ext.empty() ? base : base + "." + ext;
  };
  std::map<std::string, int> count;
  for (const Form& f : forms)
    if (f.fits) ++count[dotted(f.base, f.ext)];
  std::vector<std::string> result(hosts.size());
  std::set<std::string> taken;
  // All kept names are reserved before the first number is given, or a numbered name could take
  // one of them. A form that two names share is kept by neither.
  for (std::size_t i = 0; i < forms.size(); ++i)
    if (forms[i].fits && count[dotted(forms[i].base, forms[i].ext)] == 1) {
      result[i] = dotted(forms[i].base, forms[i].ext);
      taken.insert(result[i]);
    }
  std::vector<std::size_t> order;
  // A kept name has at least one character, so an empty result marks a name still to be numbered.
  for (std::size_t i = 0; i < hosts.size(); ++i)
    if (result[i].empty()) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](auto a, auto b) { return hosts[a] < hosts[b]; });
  std::map<std::string, unsigned long> next;
  for (std::size_t i : order) {
    const std::string stem = forms[i].base.substr(0, 6), ext = forms[i].ext.substr(0, 3);
    // The zero byte keeps stem and extension apart: "AB" with "C" and "A" with "BC" are different
    // keys. A new key starts at 0, which the next line turns into 1.
    unsigned long& number = next[stem + '\0' + ext];
    if (number == 0) number = 1;
    for (;; ++number) {
      const std::string digits = std::to_string(number);
      // Stem, tilde and digits share eight places: one digit leaves 6, two leave 5. From seven
      // digits on the room is 0, which also keeps the unsigned subtraction from wrapping.
      const std::size_t room = digits.size() >= 7 ? 0 : 7 - digits.size();
      const std::string candidate =
          dotted(stem.substr(0, std::min<std::size_t>(6, room)) + "~" + digits, ext);
      // The insertion fails if the name is taken, by a kept name or by another stem that became
      // equal when shortened, as LONGNA and LONGNB both do at LONGN~10; then the next number is
      // tried.
      if (taken.insert(candidate).second) {
        result[i] = candidate;
        break;
      }
    }
    ++number;
  }
  return result;
}

TEST(ShortNames, TheFolderAlgorithmGivesWhatTheDefinitionGives) {
  // The fixed seed gives the same folders in each run, so a failing round can be repeated.
  std::mt19937 random(437);
  const std::vector<std::string> parts = {"a",        "B",  ".",   " ",        "txt",
                                          "report",   "~1", "x.y", "\xc3\xa9", "long name",
                                          "12345678", "_",  "+",   "\xff"};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> hosts;
    std::set<std::string> unique;
    // Every tenth round may have up to 400 names, the others up to 30.
    const int n = 1 + static_cast<int>(random() % (round % 10 == 0 ? 400 : 30));
    // Some folders' names all begin alike, past the bytes they are sorted by first.
    const std::string start = round % 3 == 0 ? "" : round % 3 == 1 ? "Document " : "a.b.c.d.e.f";
    while (static_cast<int>(hosts.size()) < n) {
      std::string name = start;
      const int pieces = 1 + static_cast<int>(random() % 4);
      for (int p = 0; p < pieces; ++p) name += parts[random() % parts.size()];
      // A repeated name is drawn again: equal names would have no defined order in the sort of
      // ByDefinition.
      if (unique.insert(name).second) hosts.push_back(name);
    }
    const std::vector<std::string> expected = ByDefinition(hosts);
    const std::vector<DosName> made = MakeShortNames(hosts);
    ASSERT_EQ(made.size(), hosts.size());
    for (std::size_t i = 0; i < hosts.size(); ++i)
      ASSERT_EQ(made[i].Dotted(), expected[i]) << round << " " << hosts[i];
  }
}

}  // namespace
}  // namespace dov
