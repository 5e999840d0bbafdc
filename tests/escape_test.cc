// The escapes of host names and DOS texts: a table of names as a line of
// standard error gives them, the styles of the export, and the lines that
// name host paths.
#include "platform/pc/escape.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "app/program.h"
#include "index/description_export.h"

namespace dov {
namespace {

// One row of the table: the raw bytes of a host name and the exact line expected for them. The
// label becomes the suffix of the generated test's name, so it must be unique and hold only
// letters, digits and underscores.
struct NameCase {
  const char* what;
  std::string name;
  std::string line;  // EscapedHostName
};
// googletest finds this by argument-dependent lookup and prints the label for a row. Without it,
// the parameter would be shown as a dump of the object's bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class EscapedName : public ::testing::TestWithParam<NameCase> {};

// The exact comparison pins the form of each escape; the loop then checks the rule behind them on
// every byte. Bytes from 0x80 up pass the loop because kept UTF-8 needs them, so a C1 control left
// in the line is caught by the comparison alone.
TEST_P(EscapedName, IsWrittenWithoutARawControl) {
  const std::string line = EscapedHostName(GetParam().name);
  EXPECT_EQ(line, GetParam().line);
  for (const char c : line) {
    // Where char is signed, 0xc3 would be negative and fail the test against 0x20.
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 0x20 && b != 0x7f) << "byte " << int(b);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Escape, EscapedName,
    ::testing::Values(
        NameCase{"Plain", "kestrum/users/anna", "kestrum/users/anna"},
        NameCase{"OscAndCsi", "evil\x1b]0;PWNED\a\x1b[2Jdir", "evil\\x1b]0;PWNED\\x07\\x1b[2Jdir"},
        NameCase{"Bel", "ring\a", "ring\\x07"}, NameCase{"Del", "del\x7f", "del\\x7f"},
        NameCase{"NulAndOtherC0", std::string("a\0b\x01\x1f", 5), "a\\x00b\\x01\\x1f"},
        NameCase{"TabAndLineEnds", "t\tn\nr\r", "t\\tn\\nr\\r"},
        NameCase{"C1AsUtf8",
                 "csi\xc2\x9b"
                 "2J nel\xc2\x85",
                 "csi\\u009b2J nel\\u0085"},
        NameCase{"C1AsRawBytes",
                 "csi\x9b"
                 "2J",
                 "csi\\x9b2J"},
        NameCase{"InvalidUtf8", "bad\xff\xfe", "bad\\xff\\xfe"},
        NameCase{"Overlong", "over\xc0\xaflong", "over\\xc0\\xaflong"},
        NameCase{"Surrogate", "sur\xed\xa0\x80", "sur\\xed\\xa0\\x80"},
        NameCase{"CutSequence", "cut\xe2\x82", "cut\\xe2\\x82"},
        NameCase{"Lre", "a\xe2\x80\xaa", "a\\u202a"}, NameCase{"Rle", "a\xe2\x80\xab", "a\\u202b"},
        NameCase{"Pdf", "a\xe2\x80\xac", "a\\u202c"}, NameCase{"Lro", "a\xe2\x80\xad", "a\\u202d"},
        NameCase{"Rlo",
                 "txt.\xe2\x80\xae"
                 "exe",
                 "txt.\\u202eexe"},
        NameCase{"Lri", "a\xe2\x81\xa6", "a\\u2066"}, NameCase{"Rli", "a\xe2\x81\xa7", "a\\u2067"},
        NameCase{"Fsi", "a\xe2\x81\xa8", "a\\u2068"}, NameCase{"Pdi", "a\xe2\x81\xa9", "a\\u2069"},
        NameCase{"Backslash", "a\\x1b", "a\\\\x1b"},
        NameCase{"NonAsciiKept",
                 "caf\xc3\xa9 \xe2\x98\xba \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xe2\x80\x8f",
                 "caf\xc3\xa9 \xe2\x98\xba \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xe2\x80\x8f"},
        NameCase{"QuoteKept", "say \"hi\"", "say \"hi\""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Escape, TheStylesDifferOnlyInBackslashesQuotesAndTheFormOfAnEscape) {
  // One name with a backslash, a quote, ESC, the invalid byte FF, U+202E and a kept letter, so
  // that each rule shows in a single string.
  const std::string name = "a\\b\"c\x1b\xff\xe2\x80\xae\xc3\xa9";
  const auto styled = [&](EscapeStyle style) {
    std::string out;
    AppendEscapedHostBytes(out, name, style);
    return out;
  };
  EXPECT_EQ(styled(EscapeStyle::kLine), "a\\\\b\"c\\x1b\\xff\\u202e\xc3\xa9");
  EXPECT_EQ(styled(EscapeStyle::kTabSeparated), "a\\\\b\"c\\x1b\\xff\\u202e\xc3\xa9");
  EXPECT_EQ(styled(EscapeStyle::kJson), "a\\\\b\\\"c\\u001b\\u00ff\\u202e\xc3\xa9");
}

TEST(Escape, ADosTextIsItsGlyphsWithTheBackslashesOfItsPath) {
  EXPECT_EQ(EscapedDosText("C:\\KESTRUM\\USERS\\CAF\x90"), "C:\\KESTRUM\\USERS\\CAF\xc3\x89");
  // Codes 1, 27 and 127 come out as their code page 437 glyphs, not as escapes; the tab alone is
  // written \t.
  EXPECT_EQ(EscapedDosText(std::string("\x01\t\x1b\x7f", 4)),
            "\xe2\x98\xba\\t\xe2\x86\x90\xe2\x8c\x82");
  std::string tsv;
  AppendEscapedDosText(tsv, "C:\\A", EscapeStyle::kTabSeparated);
  EXPECT_EQ(tsv, "C:\\\\A");
}

TEST(Escape, TheExportEscapesBidirectionalControls) {
  const std::string rlo =
      "txt.\xe2\x80\xae"
      "exe";
  EXPECT_EQ(ExportField(rlo, false, ExportFormat::kTabSeparated), "txt.\\u202eexe");
  EXPECT_EQ(ExportField(rlo, false, ExportFormat::kJsonLines), "txt.\\u202eexe");
  EXPECT_EQ(ExportField("a\xe2\x81\xa9", false, ExportFormat::kTabSeparated), "a\\u2069");
}

// Every line about the listing's folders and a failed file escapes the
// names it gives.
TEST(Escape, TheLinesThatNameHostPathsEscapeThem) {
  // A count of 1 gives the singular wording. The DOS path keeps its single backslashes, while ESC
  // and BEL in the host path become \x1b and \x07.
  ListingReport report;
  report.incompleteFolders = 1;
  report.firstDosPath = "C:\\KESTRUM\\USERS\\EVIL_E~1";
  report.firstHostPath = "kestrum/users/evil\x1b]0;PWNED\a\x1b[2Jdir";
  report.firstError = EACCES;
  EXPECT_EQ(
      IncompleteListingLine(report),
      "dovralin: 1 folder could not be read whole and is listed as far as it was read; the "
      "first is C:\\KESTRUM\\USERS\\EVIL_E~1 (kestrum/users/evil\\x1b]0;PWNED\\x07\\x1b[2Jdir): "
      "Permission denied\n");
  RunOutcome outcome = RunOutcome::Failed(RunEnd::kErrorTrap, DosError(53));
  // The name is in code page 437: byte 0x90 must reach the line as the UTF-8 pair C3 89.
  outcome.fileName = "C:\\KESTRUM\\USERS\\CAF\x90\\SDIR.TXT";
  EXPECT_EQ(ErrorLine(outcome),
            "dovralin: error 53: File not found (C:\\KESTRUM\\USERS\\CAF\xc3\x89\\SDIR.TXT)\n");
}

}  // namespace
}  // namespace dov
