// F3 in the browser: the prompt on row 25, the find, and where it leaves the
// view; the other keys after it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "browser/list_window.h"
#include "browser/navigation.h"
#include "browser/screen_frame.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::TestPc;

constexpr PcKey kF3 = Extended(scan::kF3);
constexpr PcKey kEnter = Ordinary(13);
constexpr PcKey kEsc = Ordinary(27);
constexpr PcKey kBackspace = Ordinary(8);

std::vector<PcKey> Typed(const std::string& text) {
  std::vector<PcKey> keys;
  for (char c : text) keys.push_back(Ordinary(static_cast<std::uint8_t>(c)));
  return keys;
}

// The rules of Down, Up, PgUp and PgDn, written out again for the walks.
void ModelKey(ViewState& v, std::uint8_t key, std::int64_t entryCount) {
  switch (key) {
    case scan::kDown:
      if (v.selected > entryCount) return;
      ++v.selected;
      if (++v.highlightRow > 23) {
        v.highlightRow = 23;
        ++v.windowEnd;
      }
      return;
    case scan::kUp:
      --v.highlightRow;
      if (--v.selected < 1) v.selected = 1;
      if (v.highlightRow < 3) {
        v.highlightRow = 3;
        if (--v.windowEnd < 24) v.windowEnd = 24;
      }
      return;
    case scan::kPgUp:
      v.selected -= 24;
      if (v.selected < 2) v.selected = v.highlightRow - 2;
      v.windowEnd -= 24;
      if (v.windowEnd < 24) {
        v.windowEnd = 24;
        v.selected = v.highlightRow - 2;
      }
      return;
    case scan::kPgDn:
      if (v.selected > entryCount) return;
      v.selected += 24;
      v.windowEnd += 24;
      return;
    default:
      return;
  }
}

struct FindKeyTest : ::testing::Test {
  TestPc pc;
  ProgramState& state = pc.tables;
  Screen& screen = pc.screen;

  // Entries "FILE001 TXT".. with the given count; entry 30 described.
  void Fill(int count) {
    for (int k = 1; k <= count; ++k) {
      std::string number = std::to_string(k);
      number.insert(0, 3 - number.size(), '0');
      state.entries.entryText.slot(k) = "FILE" + number + "  TXT";
    }
    state.entries.entryCount = count + 1;
    if (count >= 30) state.entries.description.slot(30) = "  The Quarterly Report";
    state.configLines[2] = "status line";
    DrawBrowserScreen(pc.console, state.configLines.StatusText(), state.view, state.listPaint,
                      pc.program);
    RedrawList(screen, state.entries, state.view, state.listPaint, pc.program);
  }
  // One wait of the browser for each key (a find with its typing is one).
  void Keys(const std::vector<PcKey>& keys) {
    for (PcKey key : keys) pc.keyboard.OnWait(key);
    while (!pc.keyboard.exhausted()) {
      HandleNavigationKey(pc.console, state.entries, state.view, state.find, pc.program);
      RedrawList(screen, state.entries, state.view, state.listPaint, pc.program);
    }
  }
  void Find(const std::string& text) {
    std::vector<PcKey> keys{kF3};
    for (PcKey key : Typed(text)) keys.push_back(key);
    keys.push_back(kEnter);
    Keys(keys);
  }
  std::string Row25() const { return pc.Row(25); }
  // The screen as the last idle of the keyboard saw it: the prompt waiting
  // for the key that followed.
  void KeepScreenAtEachWait() {
    pc.keyboard.beforeIdle = [this] {
      kept = screen;
      keptRow25 = Row25();
    };
  }
  Screen kept;
  std::string keptRow25;
};

TEST_F(FindKeyTest, ThePromptCoversRow25InTheStatusColoursAndEscClosesIt) {
  Fill(60);
  const std::string before = Row25();
  const ViewState view = state.view;
  KeepScreenAtEachWait();
  Keys({kF3, Ordinary('a'), Ordinary('b'), kEsc});
  // Waiting for the Esc: "Find: ab", the rest of the row blank, all of it
  // yellow on red; the cursor after the text.
  EXPECT_EQ(keptRow25, "Find: ab" + std::string(72, ' '));
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(kept.At(25, col).fg, 14) << col;
    EXPECT_EQ(kept.At(25, col).bg, 12 & 7) << col;
  }
  EXPECT_EQ(kept.cursor().row, 25);
  EXPECT_EQ(kept.cursor().col, 9);
  EXPECT_TRUE(kept.cursor().visible);
  // Esc: no find, the status line back as it was, the cursor hidden.
  EXPECT_EQ(state.view, view);
  EXPECT_EQ(Row25(), before);
  EXPECT_EQ(screen.At(25, 1).bg, 12 & 7);
  EXPECT_EQ(screen.At(25, 20).bg, 0);  // past the status text: as the start left it
  EXPECT_FALSE(screen.cursor().visible);
  EXPECT_EQ(pc.speaker.beeps, 0);
  EXPECT_EQ(state.find.lastText, "");
}

TEST_F(FindKeyTest, ThePromptOpensWithTheLastTextSearchedTheCursorAtItsEnd) {
  Fill(60);
  Find("file04");
  EXPECT_EQ(state.view.selected, 40);
  KeepScreenAtEachWait();
  // Typed and left with Esc: not searched, so not kept.
  Keys({kF3, Ordinary('9'), kEsc});
  EXPECT_EQ(keptRow25.substr(0, 14), "Find: file049 ");
  EXPECT_EQ(state.find.lastText, "file04");
  Keys({kF3, kEsc});
  EXPECT_EQ(keptRow25.substr(0, 13), "Find: file04 ");
  EXPECT_EQ(kept.cursor().col, 13);
  // Enter on the same text finds the next one.
  Keys({kF3, kEnter});
  EXPECT_EQ(state.view.selected, 41);
  // Backspace edits the kept text.
  Keys({kF3, kBackspace, Ordinary('5'), kEnter});
  EXPECT_EQ(state.find.lastText, "file05");
  EXPECT_EQ(state.view.selected, 50);
}

TEST_F(FindKeyTest, TheTextHoldsAtMost60Characters) {
  Fill(30);
  std::vector<PcKey> keys{kF3};
  for (int i = 0; i < 61; ++i) keys.push_back(Ordinary('x'));
  keys.push_back(kEnter);
  Keys(keys);
  EXPECT_EQ(state.find.lastText, std::string(60, 'x'));
  EXPECT_EQ(pc.speaker.beeps, 2);  // the 61st character, then nothing found
}

TEST_F(FindKeyTest, AnEmptyTextClosesThePromptWithoutAFind) {
  Fill(30);
  const ViewState view = state.view;
  Keys({kF3, kEnter});
  EXPECT_EQ(state.view, view);
  EXPECT_EQ(pc.speaker.beeps, 0);
}

TEST_F(FindKeyTest, FoundNowhereBeepsOnceAndLeavesTheView) {
  Fill(60);
  Keys({Extended(scan::kPgDn), Extended(scan::kDown)});
  const ViewState view = state.view;
  const std::string before = Row25();
  Find("no such entry");
  EXPECT_EQ(pc.speaker.beeps, 1);
  EXPECT_EQ(state.view, view);
  EXPECT_EQ(Row25(), before);
}

struct PlaceCase {
  const char* name;
  int entries;
  ViewState start;
  std::string text;
  ViewState expected;
};

class FindPlaces : public FindKeyTest, public ::testing::WithParamInterface<PlaceCase> {};

// Where the bar and the window go, and that the keys act from there as from
// any view: a random walk of Down, Up, PgUp and PgDn against their rules.
TEST_P(FindPlaces, TheBarGoesToTheEntryAndTheKeysGoOnFromThere) {
  const PlaceCase& c = GetParam();
  Fill(c.entries);
  state.view = c.start;
  Find(c.text);
  ASSERT_EQ(state.view, c.expected);
  EXPECT_EQ(state.view.highlightRow, state.view.selected - state.view.windowEnd + 26);
  EXPECT_EQ(pc.speaker.beeps, 0);

  std::mt19937 random(static_cast<unsigned>(c.entries + c.start.selected));
  const std::uint8_t keys[] = {scan::kDown, scan::kUp, scan::kPgUp, scan::kPgDn};
  ViewState model = state.view;
  for (int i = 0; i < 40; ++i) {
    const std::uint8_t key = keys[random() % 4];
    Keys({Extended(key)});
    ModelKey(model, key, state.entries.entryCount);
    ASSERT_EQ(state.view, model) << "key " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindPlaces,
    ::testing::Values(
        // Entry 12 is in the window (1 to 21): only the bar moves.
        PlaceCase{"InsideTheWindow", 60, {4, 6, 24}, "file012", {12, 14, 24}},
        PlaceCase{"InsideTheWindowAbove", 60, {40, 20, 46}, "file025", {25, 5, 46}},
        // Entry 45 is below it: the window moves, the bar keeps its row.
        PlaceCase{"OutsideTheWindow", 60, {4, 6, 24}, "file045", {45, 6, 65}},
        PlaceCase{"OutsideNearTheEnd", 600, {4, 6, 24}, "file599", {599, 6, 619}},
        // Round past the end to entry 2: on row 4 with the window at the top.
        PlaceCase{"WrapsAndIsClampedAtTheTop", 60, {50, 20, 56}, "file002", {2, 4, 24}},
        // Entry 30 by its description, from entry 40: round past the end.
        PlaceCase{"ByDescriptionRoundPastTheEnd", 60, {40, 10, 56}, "quarterly", {30, 10, 46}},
        PlaceCase{"ClampedWithTheBarLow", 60, {59, 23, 62}, "file010", {10, 12, 24}},
        // The bar past the last entry: the find starts at entry 1.
        PlaceCase{"FromPastTheEnd", 30, {50, 6, 70}, "file", {1, 3, 24}}),
    [](const auto& info) { return std::string(info.param.name); });

// F10 while the prompt is open: the prompt closes at once, nothing is
// searched, and the handler ends the run at the next step boundary.
TEST_F(FindKeyTest, F10ClosesThePromptAndEndsTheRun) {
  Fill(60);
  const std::string before = Row25();
  struct Left {};
  std::string row25AtExit;
  pc.traps.SetHandler(TrapKey::kF10, [&] {
    row25AtExit = Row25();
    throw Left{};
  });
  pc.traps.SetState(TrapKey::kF10, TrapState::kOn);
  for (PcKey key : {kF3, Ordinary('4'), Extended(scan::kF10), Ordinary('5'), kEnter})
    pc.keyboard.OnWait(key);
  EXPECT_THROW(HandleNavigationKey(pc.console, state.entries, state.view, state.find, pc.program),
               Left);
  EXPECT_EQ(row25AtExit, before);
  EXPECT_EQ(state.view, (ViewState{4, 6, 24}));
  EXPECT_EQ(state.find.lastText, "");
}

// F2 while the prompt is open reaches neither the prompt nor the list; the
// editor opens once the find has moved the bar and the list is painted.
TEST_F(FindKeyTest, F2WhileThePromptIsOpenEditsTheEntryFound) {
  Fill(60);
  int runs = 0;
  std::int64_t editedEntry = 0;
  std::string editedRow;
  pc.traps.SetHandler(TrapKey::kF2, [&] {
    ++runs;
    editedEntry = state.view.selected;
    editedRow = pc.Cells(static_cast<int>(state.view.highlightRow), 4, 16);
  });
  pc.traps.SetState(TrapKey::kF2, TrapState::kOn);
  for (PcKey key : {kF3, Ordinary('4'), Extended(scan::kF2), Ordinary('5'), kEnter})
    pc.keyboard.OnWait(key);
  EXPECT_THROW(
      RunBrowser(pc.console, state.entries, state.view, state.listPaint, state.find, pc.program),
      ScriptExhausted);
  EXPECT_EQ(state.find.lastText, "45");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(editedEntry, 45);
  EXPECT_EQ(editedRow, "FILE045  TXT ");
}

// Esc then 3 is F3, as Esc and a digit are the function keys in the browser.
TEST_F(FindKeyTest, EscThen3OpensThePrompt) {
  Fill(60);
  pc.keyboard.Burst({kEsc, Ordinary('3')});
  for (PcKey key : Typed("file033")) pc.keyboard.OnWait(key);
  pc.keyboard.OnWait(kEnter);
  HandleNavigationKey(pc.console, state.entries, state.view, state.find, pc.program);
  EXPECT_EQ(state.view, (ViewState{33, 6, 53}));
}

}  // namespace
}  // namespace dov
