/*
 * Loads and appends description records in index.dat files on a test rig and compares the
 * resulting tables and file bytes. A typical test writes the file, sets the entries, calls
 * LoadDescriptions and then reads the records and the descriptions back. The load turns the file's
 * lines into records and joins them to the entries by the first 12 characters of both, so the
 * entries have to be in place before the call. The append tests add a record and then load the
 * file to see it come back. The tables count from 1.
 */
#include "index/description_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "index/description_key.h"
#include "support/phase_rig.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::PhaseRig;
using testing::TestPc;

// Starts with entryCount 1, which stands for no entries, since the count is one more than the
// number of the last entry. A test that sets no entries can therefore load a file and look at its
// records alone.
struct DescriptionPc : PhaseRig {
  DescriptionPc() { tables.entries.entryCount = 1; }
  // Entries 1 to n as the parser leaves them; entryCount n + 1.
  void SetEntries(const std::vector<std::string>& texts) {
    EntryTable& entries = tables.entries;
    // The vector counts from 0 and the table from 1: texts[0] goes to slot 1, and with three texts
    // the last slot is 3 and entryCount becomes 4.
    for (std::size_t k = 1; k <= texts.size(); ++k) entries.entryText.slot(k) = texts[k - 1];
    entries.entryCount = static_cast<std::int64_t>(texts.size()) + 1;
  }
  std::string_view Description(std::int64_t k) const { return tables.entries.description.at(k); }
  // Copies the records out as strings of their own, so a result can be kept and compared after the
  // rig's tables have changed. recordCount is the number of the last record, unlike entryCount, so
  // the loop includes it.
  std::vector<std::string> Records() const {
    std::vector<std::string> records;
    for (std::int64_t n = 1; n <= tables.descriptions.recordCount; ++n)
      records.emplace_back(tables.descriptions.records.at(n));
    return records;
  }
};

// A record as the description editor writes it: the 13 characters read back
// from the screen, three blanks, the description field of 52 characters.
std::string EditorRecord(const std::string& shown, const std::string& typed) {
  std::string record = shown;
  // Pads a short name and cuts a long one, so that the typed text starts at offset 16 whatever was
  // shown.
  record.resize(13, ' ');
  record += "   " + typed;
  // 13 + 3 + 52 makes 68 characters; the trailing blanks belong to the record and come back in the
  // description.
  record.resize(68, ' ');
  return record;
}

// The description an entry gets from an EditorRecord. It is the record from offset 14 on, so it
// keeps two of the three blanks before the typed text: 68 - 14 = 54 characters, of which 2 are
// leading blanks and 52 are the field.
std::string Field(const std::string& typed) {
  std::string field = "  " + typed;
  field.resize(54, ' ');
  return field;
}

TEST(LoadDescriptions, ReadsEveryLineAsARecordWithoutChangingTheFile) {
  struct Case {
    std::string bytes;
    std::vector<std::string> records;
  };
  // A CR ends a line and takes an LF directly after it along; an LF that follows no CR is text,
  // and so is the CR in LF CR. A byte 0 is dropped, and Ctrl-Z ends the file, without adding an
  // empty record when it stands at the start of a line. The text with a byte 0 needs its length
  // given, because a plain literal would end there. The literal after \x1a is split since the C
  // would otherwise be read as another hex digit.
  const Case cases[] = {
      {"", {}},
      {"A\r\nB", {"A", "B"}},
      {"A\rB", {"A", "B"}},
      {"A\nB", {"A\nB"}},
      {"A\n\rB\r\n", {"A\n\rB"}},
      {"A\r\n\r\nB\r\n", {"A", "", "B"}},
      {std::string("A\0B\r\n", 5), {"AB"}},
      {"A\r\nB\x1a"
       "C\r\nD\r\n",
       {"A", "B"}},
      {"A\r\n\x1a", {"A"}},
      {"\x80\xff\t\r\n", {"\x80\xff\t"}},
  };
  for (const Case& c : cases) {
    DescriptionPc pc;
    pc.WriteFile("index.dat", c.bytes);
    LoadDescriptions(pc.files, pc.tables.descriptions, pc.tables.entries, pc.steps);
    EXPECT_EQ(pc.Records(), c.records) << c.bytes;
    // Loading only reads: the bytes after Ctrl-Z and the dropped byte 0 are still in the file, and
    // no file stays open.
    EXPECT_EQ(pc.ReadFile("index.dat"), c.bytes);
    EXPECT_EQ(pc.OpenFiles(), 0);
  }
}

TEST(LoadDescriptions, PaintsStepsWhileReadingAndWhileMerging) {
  struct Case {
    int lines;
    int entries;  // entryCount - 1
    std::int64_t steps;
  };
  // The expected numbers fit one step for every 15 of lines + 1 while reading, and one for every 5
  // of entryCount while merging. With 44 lines and 4 entries that is 45 / 15 = 3 and 5 / 5 = 1,
  // together 4; with 13 lines it is 14 / 15, so none.
  const Case cases[] = {
      {0, 9, 2},   // entryCount 10: after entries 5 and 10
      {0, 8, 1},   // entryCount 9
      {13, 0, 0},  // entryCount 1: no merge step
      {14, 0, 1}, {29, 0, 2}, {44, 4, 4},
  };
  for (const Case& c : cases) {
    DescriptionPc pc;
    std::string bytes;
    for (int n = 0; n < c.lines; ++n) bytes += "record\r\n";
    pc.WriteFile("index.dat", bytes);
    pc.SetEntries(std::vector<std::string>(c.entries, "entry"));
    LoadDescriptions(pc.files, pc.tables.descriptions, pc.tables.entries, pc.steps);
    EXPECT_EQ(pc.tables.descriptions.recordCount, c.lines);
    EXPECT_EQ(pc.Steps(), c.steps) << c.lines << " " << c.entries;
  }
}

TEST(LoadDescriptions, TheLastMatchingRecordWins) {
  DescriptionPc pc;
  // The two REPORT~1 records have the same key, and the later one must replace the earlier. The
  // short EMPTIED record has a key but ends before offset 14, so it wipes out "gone" instead of
  // being passed over. The LONG record shows that a description is not cut to the editor's 54
  // characters.
  pc.WriteFile("index.dat", EditorRecord("REPORT~1 DOC ", "first") + "\r\n" +
                                EditorRecord("OTHER    TXT ", "other") + "\r\n" +
                                EditorRecord("REPORT~1 DOC ", "budget") + "\r\n" +
                                EditorRecord("EMPTIED  TXT ", "gone") + "\r\n" +
                                "EMPTIED  TXT  \r\n" +  // 14 characters: no description text
                                "LONG     TXT  " + std::string(100, 'd') + "\r\n");
  // Entry 3 has no record, entry 4 has no text to make a key from, and entries 1 and 6 differ only
  // after the twelfth character, so they share one description.
  pc.SetEntries({"REPORT~1 DOC     12345 ", "EMPTIED  TXT        70 ", "NOTHING  TXT        70 ",
                 "", "LONG     TXT         1 ", "REPORT~1 DOC        99 "});
  LoadDescriptions(pc.files, pc.tables.descriptions, pc.tables.entries, pc.steps);
  EXPECT_EQ(pc.Description(1), Field("budget"));
  EXPECT_EQ(pc.Description(1).size(), 54u);
  EXPECT_EQ(pc.Description(2), "");
  EXPECT_EQ(pc.Description(3), "");
  EXPECT_EQ(pc.Description(4), "");
  EXPECT_EQ(pc.Description(5), std::string(100, 'd'));
  EXPECT_EQ(pc.Description(6), Field("budget"));  // same first 12 characters
}

TEST(LoadDescriptions, KeysArePaddedToTwelveAndOtherwiseComparedByteForByte) {
  DescriptionPc pc;
  pc.WriteFile("index.dat",
               EditorRecord("ANNA\\", "anna's mail") + "\r\n" + EditorRecord("BOB\\", "bob") +
                   "\r\n" + "BOB\\\r\n" +  // the whole short text: an empty description
                   EditorRecord("carl\\", "lower case") + "\r\n" + EditorRecord("DORA\\", "dora") +
                   "\r\n" + EditorRecord(" EVE\\", "leading blank") + "\r\n" +
                   EditorRecord("ABCDEFGHIJK ", "eleven") + "\r\n");
  pc.SetEntries({"ANNA\\", "BOB\\", "CARL\\", "DORA\\ ", "EVE\\", "ABCDEFGHIJK", "ABCDEFGHIJKL"});
  LoadDescriptions(pc.files, pc.tables.descriptions, pc.tables.entries, pc.steps);
  EXPECT_EQ(pc.Description(1), Field("anna's mail"));
  EXPECT_EQ(pc.Description(2), "");             // the last record wins, even an empty one
  EXPECT_EQ(pc.Description(3), "");             // case differs
  EXPECT_EQ(pc.Description(4), Field("dora"));  // only trailing blanks differ
  EXPECT_EQ(pc.Description(5), "");             // a leading blank differs
  EXPECT_EQ(pc.Description(6), Field("eleven"));
  EXPECT_EQ(pc.Description(7), "");  // "L" against a blank
}

// The merge as a comparison of every entry with every record in file order.
std::vector<std::string> MergeRecordByRecord(const std::vector<std::string>& entries,
                                             const std::vector<std::string>& records) {
  // Entries without a match keep the empty string they start with. The inner loop does not stop at
  // a match, so a later record overwrites an earlier one, also with an empty text. The keys come
  // from DescriptionKey here too, so this checks the joining and not how a key is made.
  std::vector<std::string> descriptions(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (entries[k].empty()) continue;
    for (const std::string& record : records)
      if (DescriptionKey::Of(entries[k]) == DescriptionKey::Of(record))
        descriptions[k] = record.size() < 15 ? "" : record.substr(14);
  }
  return descriptions;
}

TEST(LoadDescriptions, TheMergeGivesWhatComparingEveryRecordGives) {
  // The fixed seed gives the same texts on every run, so a failing round can be repeated.
  std::mt19937 random(7);
  auto text = [&](std::size_t maxLength) {
    static const char kAlphabet[] = "AB ab\\.1";
    // Lengths run from 0 to maxLength, so empty entries and empty lines occur as well.
    std::string s(random() % (maxLength + 1), ' ');
    // The - 1 leaves out the literal's closing byte 0. The alphabet has no CR, LF or Ctrl-Z
    // either, so each text is exactly one record. It is small and holds both cases and a blank,
    // which makes equal and nearly equal keys likely.
    for (char& c : s) c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    return s;
  };
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> entries, records;
    // Entries of up to 14 characters go past the 12 of the key, and records of up to 18 leave at
    // most 4 characters of description.
    for (int k = 0; k < 60; ++k) entries.push_back(text(14));
    std::string bytes;
    for (int n = 0; n < 200; ++n) {
      records.push_back(text(18));
      bytes += records.back() + "\r\n";
    }
    DescriptionPc pc;
    pc.WriteFile("index.dat", bytes);
    pc.SetEntries(entries);
    LoadDescriptions(pc.files, pc.tables.descriptions, pc.tables.entries, pc.steps);
    // Stops here if the lines were read wrongly, since a difference in the descriptions would then
    // say nothing about the merge.
    ASSERT_EQ(pc.Records(), records);
    const std::vector<std::string> expected = MergeRecordByRecord(entries, records);
    for (std::size_t k = 0; k < entries.size(); ++k)
      ASSERT_EQ(pc.Description(k + 1), expected[k]) << round << " " << k;
  }
}

TEST(LoadDescriptions, TablesGrowPastTheirFirstCapacities) {
  DescriptionPc pc;
  std::string bytes;
  std::vector<std::string> entries;
  for (int n = 1; n <= 2000; ++n) {
    char key[24];
    // F, seven digits, a blank and TXT make exactly 12 characters, so every number gives a
    // different full key.
    std::snprintf(key, sizeof key, "F%07d TXT", n);
    bytes += EditorRecord(key, "file " + std::to_string(n)) + "\r\n";
    // Records 1501 to 2000 have no entry; they must be read without giving any entry a
    // description.
    if (n <= 1500) entries.push_back(std::string(key) + "        70 ");
  }
  pc.WriteFile("index.dat", bytes);
  pc.SetEntries(entries);
  LoadDescriptions(pc.files, pc.tables.descriptions, pc.tables.entries, pc.steps);
  EXPECT_EQ(pc.tables.descriptions.recordCount, 2000);
  for (int k : {1, 500, 501, 1001, 1500})
    EXPECT_EQ(pc.Description(k), Field("file " + std::to_string(k)));
  // One past the last entry reads as an empty text.
  EXPECT_EQ(pc.Description(1501), "");
}

TEST(LoadDescriptions, BadFilesAreReadByTheRulesAndLeftAsTheyAre) {
  DescriptionPc many;
  std::string bytes;
  for (int n = 0; n < 100000; ++n) bytes += "line " + std::to_string(n) + "\r\n";
  many.WriteFile("index.dat", bytes);
  LoadDescriptions(many.files, many.tables.descriptions, many.tables.entries, many.steps);
  EXPECT_EQ(many.tables.descriptions.recordCount, 100000);
  EXPECT_EQ(many.tables.descriptions.records.at(100000), "line 99999");
  EXPECT_EQ(many.ReadFile("index.dat"), bytes);

  DescriptionPc longest;
  // 32766 characters is the longest line that loads; the next case has one more.
  const std::string fits = std::string(32766, 'x') + "\r\n";
  longest.WriteFile("index.dat", fits);
  LoadDescriptions(longest.files, longest.tables.descriptions, longest.tables.entries,
                   longest.steps);
  EXPECT_EQ(longest.tables.descriptions.records.at(1).size(), 32766u);

  DescriptionPc tooLong;
  // The short first line makes the error come after a record has already been read.
  const std::string over = "A\r\n" + std::string(32767, 'x') + "\r\n";
  tooLong.WriteFile("index.dat", over);
  try {
    LoadDescriptions(tooLong.files, tooLong.tables.descriptions, tooLong.tables.entries,
                     tooLong.steps);
    ADD_FAILURE() << "no error";
  } catch (const DosError& error) {
    EXPECT_EQ(error.number(), err::kIllegalFunctionCall);
  }
  // The load was left by an exception, so the files are closed here before the bytes are compared.
  tooLong.files.Close();
  EXPECT_EQ(tooLong.ReadFile("index.dat"), over);

  DescriptionPc missing;
  try {
    LoadDescriptions(missing.files, missing.tables.descriptions, missing.tables.entries,
                     missing.steps);
    ADD_FAILURE() << "no error";
  } catch (const DosError& error) {
    EXPECT_EQ(error.number(), err::kFileNotFound);
  }
}

TEST(AppendDescriptionRecord, IsReadBackAtTheNextLoad) {
  struct Case {
    std::string before;
    std::string after;
  };
  const std::string record = EditorRecord("ANNA\\", "mail");
  // A closing Ctrl-Z is replaced by the new record. Left in place, it would end the file before
  // the record at the next load.
  const Case cases[] = {
      {"", record + "\r\n"},
      {"X\r\n", "X\r\n" + record + "\r\n"},
      {"X\r\n\x1a", "X\r\n" + record + "\r\n"},
  };
  for (const Case& c : cases) {
    DescriptionPc pc;
    // With nothing before, no file is written, so the first case also shows the append creating
    // it.
    if (!c.before.empty()) pc.WriteFile("index.dat", c.before);
    AppendDescriptionRecord(pc.files, record);
    EXPECT_EQ(pc.ReadFile("index.dat"), c.after);
    EXPECT_EQ(pc.OpenFiles(), 0);

    pc.SetEntries({"ANNA\\"});
    LoadDescriptions(pc.files, pc.tables.descriptions, pc.tables.entries, pc.steps);
    EXPECT_EQ(pc.Description(1), Field("mail")) << c.before;
    EXPECT_EQ(pc.tables.descriptions.recordCount, c.before.empty() ? 1 : 2);
  }
}

// Whatever the file's last bytes, an appended record is read back at the
// next load as a line of its own, and the lines before it stay as they were
// read (a last line without a line end may gain the CR that ends it).
TEST(AppendDescriptionRecord, IsALineOfItsOwnAfterAnyLastLine) {
  struct Case {
    const char* name;
    std::string bytes;
    // Set for CR NUL: the CR ends the line ZZZ, and the byte 0 after it loads as an empty record.
    // Text appended there joins that same line, so the empty record is gone at the next load.
    bool textlessLastLine = false;  // bytes 0 alone: the record becomes that line
  };
  const std::string old = EditorRecord("AAA      TXT", "old a") + "\r\n";
  const auto times = [](std::string_view bytes, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += bytes;
    return out;
  };
  const Case cases[] = {
      {"CR LF", old + "ZZZ\r\n"},
      {"CR", old + "ZZZ\r"},
      {"LF", old + "ZZZ\n"},
      {"LF CR", old + "ZZZ\n\r"},
      {"NUL", old + std::string("ZZZ\0", 4)},
      {"LF NUL", old + std::string("ZZZ\n\0", 5)},
      {"CR NUL", old + std::string("ZZZ\r\0", 5), true},
      {"Ctrl-Z", old + "ZZZ\x1a"},
      {"LF Ctrl-Z", old + "ZZZ\n\x1a"},
      {"LF LF CR LF", old + "ZZZ\n\n\r\n"},
      {"a torn record", old + EditorRecord("ZZZ", "cut").substr(0, 30)},
      {"only LFs", "\n\n"},
      {"LF CR, many blocks of them", old + "ZZZ" + times("\n\r", 5000)},
      {"empty lines, many blocks of them", old + times("\r\n", 5000)},
      {"empty", ""},
  };
  const std::string record = EditorRecord("NEW      TXT", "the new note");
  for (const Case& c : cases) {
    DescriptionPc pc;
    pc.WriteFile("index.dat", c.bytes);
    LoadDescriptions(pc.files, pc.tables.descriptions, pc.tables.entries, pc.steps);
    std::vector<std::string> before = pc.Records();
    if (c.textlessLastLine) before.pop_back();

    AppendDescriptionRecord(pc.files, record);
    // A fresh rig gets the bytes, so nothing left in the first rig's tables can make the appended
    // record appear.
    DescriptionPc next;
    next.WriteFile("index.dat", pc.ReadFile("index.dat"));
    next.SetEntries({"NEW      TXT"});
    LoadDescriptions(next.files, next.tables.descriptions, next.tables.entries, next.steps);
    const std::vector<std::string> after = next.Records();
    EXPECT_EQ(after.size(), before.size() + 1) << c.name;
    // The checks below index by position and need the counts to fit; the remaining cases still
    // run.
    if (after.size() != before.size() + 1) continue;
    EXPECT_EQ(after.back(), record) << c.name;
    EXPECT_EQ(next.Description(1), Field("the new note")) << c.name;
    for (std::size_t n = 0; n + 1 < before.size(); ++n) EXPECT_EQ(after[n], before[n]) << c.name;
    if (!before.empty()) {
      // Tests for a prefix, not equality: "ZZZ\n" may come back as "ZZZ\n\r".
      EXPECT_EQ(after[before.size() - 1].rfind(before.back(), 0), 0u) << c.name;
    }
  }
}

// The descriptions are the ends of the records, kept when the record table
// is freed; a description typed later is the entry's own. When most records
// were superseded, only the texts that entries show are kept.
TEST(LoadDescriptions, DescriptionsOutliveTheRecordTable) {
  for (const bool mostlySuperseded : {false, true}) {
    DescriptionPc pc;
    std::string bytes;
    // 50 rounds of three names give 150 records, of which only the last three still count.
    const int rounds = mostlySuperseded ? 50 : 1;
    for (int round = 1; round <= rounds; ++round)
      for (const char* name : {"ANNA\\", "BRAM\\", "CARL\\"})
        bytes += EditorRecord(name, std::string(name) + " " + std::to_string(round)) + "\r\n";
    pc.WriteFile("index.dat", bytes);
    pc.SetEntries({"ANNA\\", "DORA\\", "BRAM\\", "ANNA\\"});
    LoadDescriptions(pc.files, pc.tables.descriptions, pc.tables.entries, pc.steps);
    // The descriptions are read after the record table is gone, so one that still depended on it
    // would show here.
    pc.tables.descriptions.records.Release();
    const std::string last = std::to_string(rounds);
    const SparseTextColumn& column = pc.tables.entries.description;
    EXPECT_EQ(pc.Description(1), Field("ANNA\\ " + last)) << mostlySuperseded;
    EXPECT_EQ(pc.Description(2), "");
    EXPECT_EQ(pc.Description(3), Field("BRAM\\ " + last));
    EXPECT_EQ(pc.Description(4), Field("ANNA\\ " + last));
    EXPECT_EQ(column.borrowedBytes() == 0, mostlySuperseded);
    if (mostlySuperseded) {
      EXPECT_EQ(column.byteCount(), 2 * 54u) << "one copy of each";
    }

    pc.tables.entries.description.slot(3) = "  typed";
    // Slot 7 lies past the four entries; the gap before it must read as empty, and entry 1, whose
    // text came from the file, must keep it.
    pc.tables.entries.description.slot(7) = "  far";
    EXPECT_EQ(pc.Description(3), "  typed");
    EXPECT_EQ(pc.Description(1), Field("ANNA\\ " + last));
    EXPECT_EQ(pc.Description(7), "  far");
    EXPECT_EQ(pc.Description(6), "");
  }
}

}  // namespace
}  // namespace dov
