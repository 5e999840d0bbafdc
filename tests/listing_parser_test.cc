#include "index/listing_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "index/listing_reader.h"
#include "support/listed_entries.h"
#include "support/phase_rig.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::PhaseRig;
using testing::TestPc;

struct ParserPc : PhaseRig {
  // The listing table as the reader leaves it for CR LF lines.
  void SetLines(const std::vector<std::string>& lines) {
    // Line n goes to slot 2n - 1, as CR and LF each end a slot, and lastSlot is 2N + 1 for N
    // lines: 6 lines give 13.
    testing::SetListingLines(tables.listing, lines);
  }
  // Reading past the last entry gives "", which the tests use to see that nothing follows.
  std::string_view Entry(std::int64_t k) const { return tables.entries.entryText.at(k); }
};

// A listing of 7 lines whose only visited line is line 4.
std::vector<std::string> AroundLine4(const std::string& line) {
  // With 7 lines the last one visited is 7 - 3 = 4, which is also the first.
  return {"", " Volume", " Serial", line, "", "Total", " free"};
}

// The 24th character decides whether a line is cut as a file line, so first23 is padded or cut to
// put at24 exactly there. A length below 24 would cut it off again.
std::string FileLine(const std::string& first23, char at24, std::size_t length = 40) {
  std::string line = first23;
  line.resize(23, ' ');
  line.push_back(at24);
  line.resize(length, 'z');
  return line;
}

TEST(ParseListing, ShapesEveryKindOfLine) {
  struct Case {
    std::string slot;
    std::string entry;  // "" with dropped = true: no entry at all
    bool dropped = false;
  };
  // A digit as 24th character keeps the first 23 as they stand, leading blanks and "USERS"
  // included. Otherwise a line with "USERS" becomes what follows the first one and its backslash,
  // plus a closing backslash, and other lines lose their leading blanks, but not tabs. A result
  // that starts with a dot is dropped. '/' and ':' are the characters just below '0' and just
  // above '9', so they test both ends of the digit range.
  const Case cases[] = {
      {FileLine("ANNA         <DIR>", '7'), FileLine("ANNA         <DIR>", '7').substr(0, 23)},
      {"C:\\ABC\\USERS\\ANNA\\MAIL", "ANNA\\MAIL\\"},
      {"  C:\\ABC\\USERS", "\\"},
      {"C:\\ABC\\USERS\\USERS\\X", "USERS\\X\\"},
      {"C:\\USERS\\", "\\"},
      {"", ""},
      {"   .. and more text", "", true},
      {FileLine(".", '1'), "", true},
      {"C:\\ABC\\USERS\\.HIDDEN", "", true},
      {"c:\\abc\\users\\anna", "c:\\abc\\users\\anna"},
      {"   ANNA and more text", "ANNA and more text"},
      {FileLine("  USERS  TXT", '3'), FileLine("  USERS  TXT", '3').substr(0, 23)},
      {"ABCDEFGHIJKLMNOPQRSTUVW1", "ABCDEFGHIJKLMNOPQRSTUVW"},
      {"ABCDEFGHIJKLMNOPQRSTUV1", "ABCDEFGHIJKLMNOPQRSTUV1"},
      {FileLine("  A", 'x'), "A" + FileLine("", 'x').substr(3)},
      {FileLine("  A", ' '), "A" + FileLine("", ' ').substr(3)},
      {FileLine("  A", '/'), "A" + FileLine("", '/').substr(3)},
      {FileLine("  A", ':'), "A" + FileLine("", ':').substr(3)},
      {"\t  TAB", "\t  TAB"},
      {"     ", ""},
  };
  for (const Case& c : cases) {
    ParserPc pc;
    pc.SetLines(AroundLine4(c.slot));
    ParseListing(pc.tables.listing, pc.tables.entries, pc.steps);
    // The count tells a dropped line from an empty entry, as Entry(1) is "" for both.
    EXPECT_EQ(pc.tables.entries.entryCount, c.dropped ? 1 : 2) << c.slot;
    EXPECT_EQ(pc.Entry(1), c.entry) << c.slot;
    EXPECT_EQ(pc.Entry(2), "") << c.slot;
  }
}

// Every folder header marks the entry it becomes as the start of that
// folder, also one whose 24th character is a digit; the entries up to the
// next folder's start are listed in it.
TEST(ParseListing, MarksTheEntryWhereEachFolderBegins) {
  ParserPc pc;
  pc.SetLines({"",
               " Volume",
               " Serial",
               " Directory of C:\\K\\USERS",
               "",
               FileLine("ANNA         <DIR>", '1'),
               "        1 file(s)              0 bytes",
               "",
               " Directory of C:\\K\\USERS\\ANNA",
               "",
               FileLine(".", '1'),
               FileLine("..", '1'),
               FileLine("NOTES    TXT", '1'),
               "",
               " Directory of C:\\X123456789",
               "",
               "",
               "Total files listed:",
               "  totals",
               " free"});
  ParseListing(pc.tables.listing, pc.tables.entries, pc.steps);
  const EntryTable& entries = pc.tables.entries;
  ASSERT_EQ(entries.folderStarts.size(), 3u);
  EXPECT_EQ(entries.folderStarts[0], 1u);
  EXPECT_EQ(entries.folderStarts[1], 6u);  // after ".." and "." were dropped
  EXPECT_EQ(entries.folderStarts[2], 10u);
  // The 6 is the 24th character, so the header is cut like a file line, yet it still starts a
  // folder.
  EXPECT_EQ(pc.Entry(10), " Directory of C:\\X12345");
  struct Case {
    std::int64_t entry;
    std::int64_t folder;
  };
  // An entry belongs to the last start at or before it: 9 lies between 6 and 10, so folder 1.
  // Entry 0 comes before the first start and gives -1.
  for (const Case c :
       {Case{0, -1}, Case{1, 0}, Case{5, 0}, Case{6, 1}, Case{9, 1}, Case{10, 2}, Case{12, 2}})
    EXPECT_EQ(FolderOf(entries, c.entry), c.folder) << c.entry;
}

TEST(ParseListing, VisitsLinesFourToTheFourthFromTheEnd) {
  ParserPc six;
  six.SetLines({"1", "2", "3", "4", "5", "6"});  // lastSlot 13
  ParseListing(six.tables.listing, six.tables.entries, six.steps);
  EXPECT_EQ(six.tables.entries.entryCount, 1);
  EXPECT_EQ(six.Entry(1), "");

  ParserPc nine;
  nine.SetLines({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
  ParseListing(nine.tables.listing, nine.tables.entries, nine.steps);
  EXPECT_EQ(nine.tables.entries.entryCount, 4);
  EXPECT_EQ(nine.Entry(1), "4");
  EXPECT_EQ(nine.Entry(3), "6");

  // Without a line end after the last line, lastSlot is 2N - 1.
  ParserPc open;
  open.SetLines({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
  open.tables.listing.lastSlot = 17;
  ParseListing(open.tables.listing, open.tables.entries, open.steps);
  EXPECT_EQ(open.tables.entries.entryCount, 3);
  EXPECT_EQ(open.Entry(2), "5");
}

TEST(ParseListing, DroppedLinesLeaveNoGap) {
  ParserPc pc;
  pc.SetLines({"", "", "", "A", ".", "..", "B", ".x", "C", "", "", ""});
  ParseListing(pc.tables.listing, pc.tables.entries, pc.steps);
  EXPECT_EQ(pc.tables.entries.entryCount, 4);
  EXPECT_EQ(pc.Entry(1), "A");
  EXPECT_EQ(pc.Entry(2), "B");
  EXPECT_EQ(pc.Entry(3), "C");
  EXPECT_EQ(pc.Entry(4), "");
}

TEST(ParseListing, SixtyLinesPaintFourSteps) {
  ParserPc pc;
  pc.SetLines(std::vector<std::string>(60, "x"));
  ParseListing(pc.tables.listing, pc.tables.entries, pc.steps);
  EXPECT_EQ(pc.Steps(), 4);  // after slots 15, 45, 75 and 105
  EXPECT_EQ(pc.tables.entries.entryCount, 55);
}

TEST(ParseListing, AListingOverTheTableCapacityGrowsTheEntries) {
  ParserPc pc;
  std::vector<std::string> lines;
  for (int n = 1; n <= 2000; ++n) lines.push_back("line " + std::to_string(n));
  pc.SetLines(lines);
  ParseListing(pc.tables.listing, pc.tables.entries, pc.steps);
  EXPECT_EQ(pc.tables.entries.entryCount, 1995);  // lines 4 to 1997
  for (int k : {1, 494, 1001, 1002, 1994}) EXPECT_EQ(pc.Entry(k), "line " + std::to_string(k + 3));
  EXPECT_EQ(pc.Entry(1995), "");
}

TEST(ParseListing, EveryFileOfAHundredThousandIsAnEntry) {
  ParserPc pc;
  constexpr int kFiles = 100000;
  std::string bytes =
      "\r\n Volume in drive C has no label\r\n Volume Serial Number is 1A2B-3C4D\r\n";
  bytes += " Directory of C:\\KESTRUM\\USERS\r\n\r\n";
  char line[64];
  for (int n = 0; n < kFiles; ++n) {
    // The name, extension and size take 23 characters with the blank after them, so the date's
    // first digit is the 24th and the entry ends with that blank.
    std::snprintf(line, sizeof line, "F%07d TXT        70 12-22-26  10:14a\r\n", n);
    bytes += line;
  }
  bytes += "\r\nTotal files listed:\r\n   100000 file(s)        7000000 bytes\r\n";
  bytes += "                     123456789 bytes free\r\n";
  pc.WriteFile("sdir.txt", bytes);
  ReadListing(pc.files, pc.tables.listing, pc.steps);
  ParseListing(pc.tables.listing, pc.tables.entries, pc.steps);
  const EntryTable& entries = pc.tables.entries;
  // The header, a blank line, the files, and the blank line before the totals.
  ASSERT_EQ(entries.entryCount, kFiles + 4);
  EXPECT_EQ(pc.Entry(1), "\\");
  EXPECT_EQ(pc.Entry(2), "");
  for (int n = 0; n < kFiles; ++n) {
    std::snprintf(line, sizeof line, "F%07d TXT        70 ", n);
    ASSERT_EQ(pc.Entry(n + 3), line) << n;
  }
  EXPECT_EQ(pc.Entry(kFiles + 3), "");
}

// The entries are cut out of the listing's own buffer: a long listing of
// every kind of line gives, entry for entry, what the rules make of each
// line on its own, and the listing is freed afterwards.
TEST(ParseListing, CuttingInPlaceGivesWhatEachLineMakes) {
  // A fixed seed gives the same listing on each run.
  std::mt19937 random(23);
  const std::vector<std::string> kinds = {
      FileLine("REPORT~1 DOC     12345", '1'),
      " Directory of C:\\KESTRUM\\USERS\\ANNA\\MAIL",
      " Directory of C:\\KESTRUM\\USERS",
      "",
      ".            <DIR>     12-22-26  10:13a",
      "        3 file(s)          12345 bytes",
      "   ANNA",
      std::string(300, 'z') + "USERS" + std::string(200, 'y'),
  };
  std::vector<std::string> lines = {"", " Volume", " Serial"};
  for (int n = 0; n < 5000; ++n) {
    std::string line = kinds[random() % kinds.size()];
    if (!line.empty() && random() % 2) line += std::to_string(n);
    lines.push_back(line);
  }
  for (const char* tail : {"", "Total", " free"}) lines.push_back(tail);

  ParserPc whole;
  whole.SetLines(lines);
  ParseListing(whole.tables.listing, whole.tables.entries, whole.steps);
  EXPECT_EQ(whole.tables.listing.slots.size(), 0u);
  EXPECT_EQ(whole.tables.listing.slots.at(7), "");

  std::int64_t k = 1;
  ParserPc alone;
  for (std::size_t n = 3; n + 3 < lines.size(); ++n) {
    alone.tables.listing = ListingTable{};
    alone.SetLines(AroundLine4(lines[n]));
    ParseListing(alone.tables.listing, alone.tables.entries, alone.steps);
    // k moves on only for kept lines, so it ends one past the last entry, equal to entryCount.
    if (alone.tables.entries.entryCount == 1) continue;  // dropped
    ASSERT_EQ(whole.Entry(k), alone.Entry(1)) << n;
    ++k;
  }
  EXPECT_EQ(whole.tables.entries.entryCount, k);
  EXPECT_EQ(whole.Entry(k), "");
}

}  // namespace
}  // namespace dov
