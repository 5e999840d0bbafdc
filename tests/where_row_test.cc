#include "browser/where_row.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "browser/navigation.h"
#include "index/entry_host_path.h"
#include "index/listing_parser.h"
#include "platform/dos/dir_listing.h"
#include "support/listed_entries.h"
#include "support/memory_file_system.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::MemoryFileSystem;

const std::string kOddName = "Caf\xc3\xa9 \xff\tx.txt";  // UTF-8, a byte that is not, a tab

// A users tree in memory, listed as a run lists it, the listing parsed.
struct Listed {
  MemoryFileSystem disk;
  Drive drive{disk};
  ListedFolders folders;
  EntryTable entries;

  Listed() {
    for (const std::string& name :
         std::vector<std::string>{"anna/Meeting Notes.txt", "anna/notes.txt", "anna/mail/inbox",
                                  "anna/.profile", "bram/report.doc", "bram/" + kOddName})
      disk.Write("kestrum/users/" + name, "x");
    testing::ListAndParse(drive, {"kestrum", "users"}, &folders, entries);
  }

  // The first entry whose text begins so, after entry from.
  std::int64_t Find(std::string_view begins, std::int64_t from = 0) const {
    for (std::int64_t k = from + 1; k < entries.entryCount; ++k)
      if (entries.entryText.at(k).starts_with(begins)) return k;
    ADD_FAILURE() << "no entry " << begins;
    return 0;
  }
  std::optional<std::string> PathOf(std::int64_t k) {
    return EntryHostPath(entries, folders, disk, k);
  }
};

struct WhereCase {
  const char* what;
  std::string entry;  // how the entry's text begins
  std::string after;  // after the entry that begins so ("" from the start)
  std::optional<std::string> path;
};

TEST(EntryHostPath, FindsTheHostPathOfFilesAndFoldersAndOfNothingElse) {
  Listed listed;
  const std::vector<WhereCase> cases = {
      {"the start folder's header", "\\", "", "kestrum/users"},
      {"a folder's header", "ANNA\\", "", "kestrum/users/anna"},
      {"a <DIR> line", "ANNA         <DIR>", "", "kestrum/users/anna"},
      {"a <DIR> line below", "MAIL         <DIR>", "", "kestrum/users/anna/mail"},
      {"a long name", "MEETIN~1 TXT", "", "kestrum/users/anna/Meeting Notes.txt"},
      {"a name of its own", "NOTES    TXT", "", "kestrum/users/anna/notes.txt"},
      {"a name with bytes that are not ASCII", "CAF", "", "kestrum/users/bram/" + kOddName},
      {"a file in the deepest folder", "INBOX", "", "kestrum/users/anna/mail/inbox"},
      {"a summary line", "5 file(s)", "", std::nullopt},
      {"a blank line under a header", "", "ANNA\\", std::nullopt},
      {"a blank line under a summary", "", "5 file(s)", std::nullopt},
  };
  for (const WhereCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t k = listed.Find(c.entry, c.after.empty() ? 0 : listed.Find(c.after));
    EXPECT_EQ(listed.PathOf(k), c.path);
  }
  // No entry at all: before the first and from entryCount on.
  EXPECT_EQ(listed.PathOf(0), std::nullopt);
  EXPECT_EQ(listed.PathOf(listed.entries.entryCount), std::nullopt);
}

// The folder is read again when asked: a name gone meanwhile, or its whole
// folder, gives no path; a name added meanwhile changes nothing.
TEST(EntryHostPath, ReadsTheFolderWhenAsked) {
  Listed listed;
  const std::int64_t report = listed.Find("REPORT   DOC");
  const std::int64_t notes = listed.Find("NOTES    TXT");
  listed.disk.Write("kestrum/users/anna/zeta.txt", "x");
  EXPECT_EQ(listed.PathOf(notes), "kestrum/users/anna/notes.txt");
  listed.disk.Remove({"kestrum", "users", "anna", "notes.txt"});
  EXPECT_EQ(listed.PathOf(notes), std::nullopt);
  listed.disk.RemoveFolder("kestrum/users/bram");
  EXPECT_EQ(listed.PathOf(report), std::nullopt);
  EXPECT_EQ(listed.PathOf(listed.Find("BRAM\\")), "kestrum/users/bram");  // as listed
}

TEST(HostPathOnScreen, EscapesAsTheExportAndKeepsTheEnd) {
  struct Case {
    std::string path;
    std::size_t width;
    std::string shown;
  };
  const std::string long80(80, 'a');
  const std::vector<Case> cases = {
      {"kestrum/users/anna/Meeting Notes.txt", 80, "kestrum/users/anna/Meeting Notes.txt"},
      {"u/" + kOddName, 80, "u/Caf\x82 \\xff\\tx.txt"},
      {"u/a\\b\x01\nc", 80, "u/a\\\\b\\x01\\nc"},
      {"u/\xe6\x97\xa5.txt", 80, "u/_.txt"},  // no code in the code page
      {long80, 80, long80},
      {long80 + "/end.txt", 80, "..." + (long80 + "/end.txt").substr(11)},
      {"abcdef", 2, "ef"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPathOnScreen(c.path, c.width), c.shown) << c.path;
}

// Enter on each kind of line, then each key of the list: the key does what
// it does without Enter, and row 25 is the status line again.
TEST(WhereRow, EnterShowsThePathUntilTheNextKeyWhichActsAsUsual) {
  Listed listed;
  const std::vector<WhereCase> lines = {
      {"a file", "MEETIN~1 TXT", "", "kestrum/users/anna/Meeting Notes.txt"},
      {"a folder line", "ANNA\\", "", "kestrum/users/anna"},
      {"a <DIR> line", "MAIL         <DIR>", "", "kestrum/users/anna/mail"},
      {"a summary line", "5 file(s)", "", std::nullopt},
      {"a name with bytes that are not ASCII", "CAF", "",
       "kestrum/users/bram/Caf\x82 \\xff\\tx.txt"},
  };
  const std::vector<PcKey> keys = {Extended(scan::kDown), Extended(scan::kUp),
                                   Extended(scan::kPgDn), Extended(scan::kPgUp),
                                   Ordinary('a'),         Ordinary(ctrl::kEnter)};
  const std::string status = "Status - F2 describes, F10 leaves";
  for (const WhereCase& line : lines) {
    for (const PcKey key : keys) {
      SCOPED_TRACE(std::string(line.what) + ", then key " + std::to_string(key.code) + "/" +
                   std::to_string(key.scan));
      testing::TestPc pc;
      WhereRow where(listed.folders, listed.disk);
      FindState find;
      pc.screen.SetColors(14, 12);
      pc.screen.MoveCursor(25, 1);
      pc.screen.WriteText(status);
      pc.screen.SetColors(7, 1);
      pc.screen.MoveCursor(10, 27, 0);
      const std::string row25 = pc.Row(25);
      const ViewState start{listed.Find(line.entry), 6, listed.Find(line.entry) - 6 + 26};

      ViewState view = start;
      pc.keyboard.OnWait(Ordinary(ctrl::kEnter));
      HandleNavigationKey(pc.console, listed.entries, view, find, pc.program, &where);
      EXPECT_EQ(view, start);
      std::string shown = line.path.value_or("");
      shown.resize(80, ' ');
      EXPECT_EQ(pc.Row(25), line.path ? shown : row25);
      EXPECT_EQ(pc.screen.At(25, 80).bg, line.path ? 4 : 0);  // 12: red
      EXPECT_EQ(pc.screen.cursor().row, 10);
      EXPECT_EQ(pc.screen.foreground(), 7);

      ViewState alone = start;
      {
        testing::TestPc other;
        other.keyboard.OnWait(key);
        HandleNavigationKey(other.console, listed.entries, alone, find, other.program);
      }
      pc.keyboard.OnWait(key);
      HandleNavigationKey(pc.console, listed.entries, view, find, pc.program, &where);
      EXPECT_EQ(view, alone);
      // Enter again shows the path again; every other key gives the row back.
      EXPECT_EQ(pc.Row(25), key.code == ctrl::kEnter && line.path ? shown : row25);
      if (key.code != ctrl::kEnter) {
        for (int col = 1; col <= 80; ++col)
          EXPECT_EQ(pc.screen.At(25, col).bg, col <= static_cast<int>(status.size()) ? 4 : 0);
      }
      EXPECT_TRUE(pc.keyboard.exhausted());
    }
  }
}

// A key that the list ignores also gives the status line back, and the
// wait goes on to the key that ends it.
TEST(WhereRow, AnIgnoredKeyGivesTheStatusLineBackToo) {
  Listed listed;
  testing::TestPc pc;
  WhereRow where(listed.folders, listed.disk);
  FindState find;
  const std::string row25 = pc.Row(25);
  ViewState view{listed.Find("NOTES    TXT"), 6, listed.Find("NOTES    TXT") - 6 + 26};
  pc.keyboard.OnWait(Ordinary(ctrl::kEnter));
  HandleNavigationKey(pc.console, listed.entries, view, find, pc.program, &where);
  EXPECT_NE(pc.Row(25), row25);
  bool backBeforeDown = false;  // at the wait after F1
  pc.keyboard.beforeIdle = [&] { backBeforeDown = pc.Row(25) == row25; };
  pc.keyboard.OnWait({Extended(scan::kF1), Extended(scan::kDown)});
  const ViewState before = view;
  HandleNavigationKey(pc.console, listed.entries, view, find, pc.program, &where);
  EXPECT_EQ(view.selected, before.selected + 1);
  EXPECT_EQ(pc.Row(25), row25);
  EXPECT_TRUE(backBeforeDown);
}

}  // namespace
}  // namespace dov
