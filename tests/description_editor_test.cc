#include "browser/description_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "browser/list_window.h"
#include "browser/navigation.h"
#include "browser/screen_frame.h"
#include "index/description_file.h"
#include "support/screen_golden.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::TestPc;

constexpr PcKey kEnter = Ordinary(13);

std::string Letters(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// What index.dat holds after one record: shown name, three blanks, the
// 52-character field, CR LF.
std::string RecordBytes(const std::string& shownName, const std::string& typed) {
  std::string field = typed.substr(0, 52);
  field.resize(52, ' ');
  return shownName + "   " + field + "\r\n";
}

struct EditorTest : ::testing::Test {
  TestPc pc;
  Screen& screen = pc.screen;
  ProgramState& state = pc.tables;

  EditorTest() {
    for (int k = 1; k <= 30; ++k) {
      state.entries.entryText.slot(k) = "FILE" + std::to_string(k) + "    TXT        12 01-02-26";
    }
    state.entries.entryCount = 31;
    state.configLines[2] = "status";
  }
  void Browse(ViewState view = ViewState{4, 6, 24}) {
    DrawBrowserScreen(pc.console, pc.tables.configLines.StatusText(), pc.tables.view,
                      pc.tables.listPaint, pc.program);
    state.view = view;
    RedrawList(pc.screen, pc.tables.entries, pc.tables.view, pc.tables.listPaint, pc.program);
  }
  EditEnd Edit(std::string_view typed, PcKey end = kEnter) {
    pc.keyboard.Type(typed);
    pc.keyboard.OnWait(end);
    return EditDescription(pc.console, state.view, state.entries, state.listPaint, pc.files,
                           pc.program);
  }
  std::string Shown(int row) const { return pc.Cells(row, 4, 16); }
  void ArmF10() {
    pc.traps.SetHandler(TrapKey::kF10,
                        [this] { pc.program.EndRun(RunOutcome::Left(RunEnd::kExitKey)); });
    pc.traps.SetState(TrapKey::kF10, TrapState::kOn);
  }
};

TEST_F(EditorTest, EnterAtOnceStoresBlanksAndAppendsTheRecord) {
  Browse();
  const std::string shown = Shown(6);
  ASSERT_EQ(shown, "FILE4    TXT ");
  Edit("");
  EXPECT_EQ(state.entries.description.at(4), std::string(54, ' '));
  const std::string file = pc.ReadFile("index.dat");
  EXPECT_EQ(file.size(), 70u);
  EXPECT_EQ(file, shown + std::string(55, ' ') + "\r\n");
  // The editor ends in light grey on blue with the cursor hidden at column 27.
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.background(), 1);
  EXPECT_FALSE(screen.cursor().visible);
  EXPECT_EQ(screen.cursor().row, 6);
  EXPECT_EQ(screen.cursor().col, 27);
  EXPECT_EQ(state.view, (ViewState{4, 6, 24}));
}

TEST_F(EditorTest, EnterShowsTheScreenBeforeTheRecordIsFlushed) {
  Browse();
  // The last screen shown while index.dat does not hold the record yet: the
  // typed text, and the cursor past Enter's line end.
  std::string shownBeforeTheRecord;
  CursorState cursorBeforeTheRecord;
  pc.display.onShow = [&](const Screen& shown) {
    if (pc.Exists("index.dat")) return;
    shownBeforeTheRecord = pc.Cells(6, 27, 32);
    cursorBeforeTheRecord = shown.cursor();
  };
  Edit("budget");
  EXPECT_EQ(shownBeforeTheRecord, "budget");
  EXPECT_EQ(cursorBeforeTheRecord.row, 7);
  EXPECT_EQ(cursorBeforeTheRecord.col, 1);
  EXPECT_EQ(pc.ReadFile("index.dat"), RecordBytes("FILE4    TXT ", "budget"));
}

TEST_F(EditorTest, SixtyCharactersRunOntoTheNextRowAndTheFieldKeeps52) {
  Browse();
  const std::string typed = Letters(60);
  Edit(typed);
  EXPECT_EQ(pc.Cells(6, 27, 80), typed.substr(0, 54));
  EXPECT_EQ(pc.Cells(7, 1, 6), typed.substr(54));
  EXPECT_EQ(testing::ColourRuns(screen, 6, 27, 80), "0/7*54");
  EXPECT_EQ(testing::ColourRuns(screen, 7, 1, 6), "0/7*6");
  EXPECT_EQ(state.entries.description.at(4), "  " + typed.substr(0, 52));
  EXPECT_EQ(pc.ReadFile("index.dat"), RecordBytes("FILE4    TXT ", typed));
}

TEST_F(EditorTest, TheShownNameIsWhatTheBarsRowShows) {
  struct Case {
    std::string text;
    std::string shownName;
  } cases[] = {
      {"ABCD", "ABCD         "},
      {"REPORT   DOC     12345 ", "REPORT   DOC "},
      {std::string(78, 'L') + "ONG", std::string(13, 'L')},  // cut at its row's end
      {"", std::string(13, ' ')},                            // a row past the last entry
  };
  for (const Case& c : cases) {
    TestPc fresh;
    fresh.tables.entries.entryText.slot(4) = c.text;
    fresh.tables.entries.entryCount = 10;
    DrawBrowserScreen(fresh.console, fresh.tables.configLines.StatusText(), fresh.tables.view,
                      fresh.tables.listPaint, fresh.program);
    RedrawList(fresh.screen, fresh.tables.entries, fresh.tables.view, fresh.tables.listPaint,
               fresh.program);
    fresh.keyboard.Type("note");
    fresh.keyboard.OnWait(kEnter);
    EditDescription(fresh.console, fresh.tables.view, fresh.tables.entries, fresh.tables.listPaint,
                    fresh.files, fresh.program);
    EXPECT_EQ(fresh.ReadFile("index.dat"), RecordBytes(c.shownName, "note")) << c.text;
    EXPECT_EQ(fresh.tables.entries.description.at(4), "  note" + std::string(48, ' '));
  }
}

TEST_F(EditorTest, NewTextOverAnOldDescriptionShowsTheRestUntilTheRepaint) {
  state.entries.description.slot(4) = "  " + std::string(52, 'o');
  Browse();
  Edit("0123456789");
  EXPECT_EQ(pc.Cells(6, 26, 79), " 0123456789" + std::string(43, 'o'));
  RedrawList(pc.screen, pc.tables.entries, pc.tables.view, pc.tables.listPaint, pc.program);
  EXPECT_EQ(pc.Cells(6, 26, 79), "  0123456789" + std::string(42, ' '));
}

TEST_F(EditorTest, BarOnRow23RunsOntoRow24AndEntersLineEndScrolls) {
  Browse(ViewState{21, 23, 24});
  const std::string typed = Letters(60);
  Edit(typed);
  // Row 24 took the last 6 over the frame's bottom edge; Enter's line end
  // from row 24 scrolled rows 1 to 24 up by one row.
  EXPECT_EQ(pc.Cells(22, 27, 80), typed.substr(0, 54));
  EXPECT_EQ(pc.Cells(23, 1, 6), typed.substr(54));
  EXPECT_EQ(pc.Cells(23, 7, 8), std::string(2, static_cast<char>(205)));
  EXPECT_EQ(pc.Cells(24, 1, 80), std::string(80, ' '));
  EXPECT_EQ(pc.Cells(1, 1, 1), std::string(1, static_cast<char>(201)));  // title gone

  RedrawList(pc.screen, pc.tables.entries, pc.tables.view, pc.tables.listPaint, pc.program);
  EXPECT_EQ(pc.Cells(23, 4, 16), "FILE21    TXT");
  EXPECT_EQ(pc.Cells(23, 26, 79), "  " + typed.substr(0, 52));
  EXPECT_EQ(state.entries.description.at(21), "  " + typed.substr(0, 52));
  EXPECT_EQ(pc.ReadFile("index.dat"), RecordBytes("FILE21    TXT", typed));
}

// A second input right after the first, before any repaint, on a screen
// that the first one scrolled: the record's key is still the name the list
// painted on the row, and the next repaint gives back the whole browser
// screen (title line, frame, status line).
TEST_F(EditorTest, AfterAnInputThatScrolledTheKeyAndTheFrameComeBack) {
  Browse(ViewState{21, 23, 24});
  const std::string typed = Letters(60);
  Edit(typed);
  Edit("second");
  EXPECT_EQ(pc.ReadFile("index.dat"),
            RecordBytes("FILE21    TXT", typed) + RecordBytes("FILE21    TXT", "second"));
  RedrawList(pc.screen, pc.tables.entries, pc.tables.view, pc.tables.listPaint, pc.program);

  // The same tables, painted on a fresh screen.
  TestPc fresh;
  fresh.tables.entries = state.entries;
  fresh.tables.configLines = state.configLines;
  DrawBrowserScreen(fresh.console, fresh.tables.configLines.StatusText(), fresh.tables.view,
                    fresh.tables.listPaint, fresh.program);
  fresh.tables.view = ViewState{21, 23, 24};
  RedrawList(fresh.screen, fresh.tables.entries, fresh.tables.view, fresh.tables.listPaint,
             fresh.program);
  for (int row = 1; row <= Screen::kRows; ++row) {
    EXPECT_EQ(pc.Row(row), fresh.Row(row)) << "row " << row;
    EXPECT_EQ(testing::ColourRuns(screen, row), testing::ColourRuns(fresh.screen, row))
        << "row " << row;
  }
}

TEST_F(EditorTest, CtrlCEndsTheRunWithNothingStored) {
  state.entries.description.slot(4) = "  old";
  Browse();
  EXPECT_EQ(Edit("abc", Ordinary(3)), EditEnd::kBroken);
  EXPECT_EQ(pc.Cells(6, 27, 36), "abc*Break*");
  EXPECT_EQ(state.entries.description.at(4), "  old");
  EXPECT_FALSE(pc.Exists("index.dat"));
  EXPECT_EQ(screen.At(1, 2).code, 'D');  // not cleared
}

TEST_F(EditorTest, F10WhileTypingEndsTheRunRightAfterEnter) {
  ArmF10();
  Browse();
  pc.keyboard.Type("abc");
  pc.keyboard.OnWait(Extended(scan::kF10));
  pc.keyboard.Type("def");
  pc.keyboard.OnWait(kEnter);
  EXPECT_THROW(EditDescription(pc.console, pc.tables.view, pc.tables.entries, pc.tables.listPaint,
                               pc.files, pc.program),
               RunEnded);
  EXPECT_EQ(pc.Cells(6, 27, 32), "abcdef");  // F10 never reached the line
  EXPECT_EQ(state.entries.description.at(4), "");
  EXPECT_FALSE(pc.Exists("index.dat"));
}

TEST_F(EditorTest, F2WhileTypingOpensTheEditorAgainOnTheSameRow) {
  Browse(ViewState{5, 7, 24});
  pc.traps.SetHandler(TrapKey::kF2, [this] {
    EditDescription(pc.console, pc.tables.view, pc.tables.entries, pc.tables.listPaint, pc.files,
                    pc.program);
  });
  pc.traps.SetState(TrapKey::kF2, TrapState::kOn);
  pc.keyboard.OnWait(Extended(scan::kF2));  // in the browser's wait
  pc.keyboard.Type("one");
  pc.keyboard.OnWait({Extended(scan::kF2), Extended(scan::kF2), kEnter});
  pc.keyboard.Type("two");
  pc.keyboard.OnWait({kEnter, Extended(scan::kDown)});
  HandleNavigationKey(pc.console, pc.tables.entries, pc.tables.view, pc.tables.find, pc.program);
  EXPECT_TRUE(pc.keyboard.exhausted());
  EXPECT_EQ(pc.ReadFile("index.dat"),
            RecordBytes("FILE5    TXT ", "one") + RecordBytes("FILE5    TXT ", "two"));
  EXPECT_EQ(state.entries.description.at(5), "  two" + std::string(49, ' '));
  EXPECT_EQ(state.view, (ViewState{6, 8, 24}));
}

TEST_F(EditorTest, AnEntryPast500TakesItsDescription) {
  for (int k = 500; k <= 530; ++k) state.entries.entryText.slot(k) = "FAR" + std::to_string(k);
  state.entries.entryCount = 531;
  Browse(ViewState{520, 6, 540});
  Edit("far");
  EXPECT_EQ(state.entries.description.at(520), "  far" + std::string(49, ' '));
  EXPECT_EQ(pc.ReadFile("index.dat"), RecordBytes("FAR520       ", "far"));
}

TEST_F(EditorTest, TheDescriptionComesBackAtTheNextStart) {
  Browse();
  Edit("budget");
  // A new run on the same drive: fresh tables, the same index.dat.
  pc.tables = ProgramState{};
  for (int k = 1; k <= 30; ++k) {
    pc.tables.entries.entryText.slot(k) = "FILE" + std::to_string(k) + "    TXT        12 01-02-26";
  }
  pc.tables.entries.entryCount = 31;
  LoadDescriptions(pc.files, pc.tables.descriptions, pc.tables.entries, pc.program);
  EXPECT_EQ(pc.tables.entries.description.at(4), "  budget" + std::string(46, ' '));
  EXPECT_EQ(pc.tables.entries.description.at(3), "");
}

// Whole runs on a drive with index.cfg and a users directory.
struct WholeRunTest : ::testing::Test {
  static void Prepare(TestPc& pc) {
    pc.WriteFile("index.cfg", "kestrum\\users\r\nKestrum users\r\n");
    pc.WriteFile("kestrum/users/aaa.txt", "first");
    pc.WriteFile("kestrum/users/bbb.txt", "second");
  }
};

TEST_F(WholeRunTest, TypedDescriptionIsStoredAndShownAfterARestart) {
  std::string indexDat;
  {
    TestPc pc;
    Prepare(pc);
    pc.keyboard.OnWait(Extended(scan::kF2));
    pc.keyboard.Type("hello");
    pc.keyboard.OnWait({kEnter, Extended(scan::kF10)});
    RunOutcome outcome = pc.Run();
    EXPECT_EQ(outcome.how, RunEnd::kExitKey);
    indexDat = pc.ReadFile("kestrum/users/index.dat");
    ASSERT_EQ(indexDat.size(), 70u);
    EXPECT_EQ(indexDat.substr(0, 12), "BBB      TXT");
    EXPECT_EQ(indexDat.substr(13), "   hello" + std::string(47, ' ') + "\r\n");
  }
  TestPc pc;
  Prepare(pc);
  pc.WriteFile("kestrum/users/index.dat", indexDat);
  EXPECT_THROW(pc.Run(), ScriptExhausted);  // the browser waits; no key comes
  EXPECT_EQ(pc.Cells(6, 4, 15), "BBB      TXT");
  EXPECT_EQ(pc.Cells(6, 26, 79), "  hello" + std::string(47, ' '));
}

// Keys that arrive together (a paste, a slow link) are served in the order
// they were pressed: each F2 opens its input before the keys after it are
// read, and F10 after the last Enter ends the run once both are stored.
TEST_F(WholeRunTest, KeysSentTogetherAreServedInTheirOrder) {
  TestPc pc;
  Prepare(pc);
  const PcKey f2 = Extended(scan::kF2);
  pc.keyboard.Burst({f2, Ordinary('h'), Ordinary('i'), kEnter, f2, Ordinary('c'), Ordinary('d'),
                     kEnter, Extended(scan::kF10)});
  RunOutcome outcome = pc.Run();
  EXPECT_EQ(outcome.how, RunEnd::kExitKey);
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"),
            RecordBytes("BBB      TXT ", "hi") + RecordBytes("BBB      TXT ", "cd"));
}

// F2 pressed while the index is built opens the editor once the browser
// waits for a key, on the bar's row.
TEST_F(WholeRunTest, F2DuringStartUpWaitsForTheBrowser) {
  TestPc pc;
  Prepare(pc);
  pc.keyboard.AtBoundary(40, Extended(scan::kF2));
  pc.keyboard.Type("early");
  pc.keyboard.OnWait({kEnter, Extended(scan::kF10)});
  RunOutcome outcome = pc.Run();
  EXPECT_EQ(outcome.how, RunEnd::kExitKey);
  EXPECT_EQ(outcome.errorNumber, 0);
  const std::string indexDat = pc.ReadFile("kestrum/users/index.dat");
  EXPECT_EQ(indexDat, RecordBytes("BBB      TXT ", "early"));
}

}  // namespace
}  // namespace dov
