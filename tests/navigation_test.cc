/*
 * Drives the browser's list view with scripted keys and compares the ViewState that results. A
 * table feeds keys to HandleNavigationKey one wait at a time; the later tests let RunBrowser loop,
 * or make a single wait, to see which keys repaint the list, when the F2 trap's handler runs and
 * whether browserWaiting is cleared. A wait that finds the key script empty throws
 * ScriptExhausted, and the tests use this to get out of RunBrowser.
 */
#include "browser/navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/list_window.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::TestPc;

constexpr PcKey kDown = Extended(scan::kDown);
constexpr PcKey kUp = Extended(scan::kUp);
constexpr PcKey kPgUp = Extended(scan::kPgUp);
constexpr PcKey kPgDn = Extended(scan::kPgDn);
constexpr PcKey kHome = Extended(scan::kHome);
constexpr PcKey kEnd = Extended(scan::kEnd);

std::vector<PcKey> Times(int n, PcKey key) { return std::vector<PcKey>(n, key); }
std::vector<PcKey> Then(std::vector<PcKey> a, const std::vector<PcKey>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct NavigationCase {
  const char* name;
  // One more than the number of entries: 7 for six, 1 for an empty list.
  std::int64_t entryCount;
  ViewState start;  // selected, highlightRow, windowEnd
  std::vector<PcKey> keys;
  ViewState expected;
};

class NavigationTable : public ::testing::TestWithParam<NavigationCase> {};

// Each key is one wait of the browser: HandleNavigationKey returns once per key.
TEST_P(NavigationTable, KeysMoveTheView) {
  const NavigationCase& c = GetParam();
  TestPc pc;
  pc.tables.entries.entryCount = c.entryCount;
  pc.tables.view = c.start;
  for (PcKey key : c.keys) {
    // Queued singly: if a call does not return for its key, it waits again, finds the script empty
    // and throws, failing the case.
    pc.keyboard.OnWait(key);
    HandleNavigationKey(pc.console, pc.tables.entries, pc.tables.view, pc.tables.find, pc.program);
  }
  EXPECT_EQ(pc.tables.view, c.expected);
  // Needed beside the view check: where the view must not change, a call that returned without
  // reading its key would otherwise pass.
  EXPECT_TRUE(pc.keyboard.exhausted());
}

// Entry 4 on row 6, window end 24. In the views here selected = windowEnd - 26 + highlightRow, so
// 24 - 26 + 6 = 4. The bar moves between rows 3 and 23, which stand for entries 1 to 21 when
// windowEnd is 24. A new case has to keep to this relation to describe a consistent view.
const ViewState kStart{4, 6, 24};

// PgDn and PgUp move selected and windowEnd by 24 and keep the row, so 4 and 24 become 28 and 48.
// PgUp stops windowEnd at 24: from {27, 23, 30} it would reach 6, so it is held at 24 and row 23
// then shows entry 24 - 26 + 23 = 21. Down and PgDn act while selected is at most entryCount and
// can so step past the last entry: with a count of 5, Down goes from 5 to 6, but with a count of 1
// it is refused at 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationTable,
    ::testing::Values(
        NavigationCase{"DownMovesTheBar", 30, kStart, {kDown}, {5, 7, 24}},
        NavigationCase{"SeventeenDownsReachRow23", 30, kStart, Times(17, kDown), {21, 23, 24}},
        NavigationCase{"EighteenthDownScrolls", 30, kStart, Times(18, kDown), {22, 23, 25}},
        NavigationCase{"PgUpFromTheStartChangesNothing", 30, kStart, {kPgUp}, kStart},
        NavigationCase{"PgDnFromTheStart", 4, kStart, {kPgDn}, {28, 6, 48}},
        NavigationCase{"PgDnThenPgUpComesBack", 100, kStart, {kPgDn, kPgUp}, kStart},
        NavigationCase{"PgUpKeepsTheBarOnItsRowBothDrop", 100, {60, 10, 76}, {kPgUp}, {36, 10, 52}},
        // The window is clamped to the top while selected - 24 is still 2 or
        // more: selected becomes the entry the bar's row shows.
        NavigationCase{
            "PgUpClampedWindowTakesTheRowsEntry", 30, {27, 23, 30}, {kPgUp}, {21, 23, 24}},
        NavigationCase{"PgUpClampedWindowMidRow", 60, {30, 10, 46}, {kPgUp}, {8, 10, 24}},
        NavigationCase{"PgUpSelectedBelow2TakesTheRowsEntry", 30, {25, 6, 45}, {kPgUp}, {4, 6, 24}},
        NavigationCase{"UpAtTheTopChangesNothing", 30, {1, 3, 24}, {kUp}, {1, 3, 24}},
        NavigationCase{"UpAboveRow3ScrollsTheWindow", 60, {30, 3, 53}, {kUp}, {29, 3, 52}},
        NavigationCase{"NoEntriesDownRefused", 1, kStart, {kDown, kPgDn}, kStart},
        NavigationCase{"NoEntriesThreeUps", 1, kStart, Times(3, kUp), {1, 3, 24}},
        NavigationCase{"NoEntriesDownActsOnceFromRow3",
                       1,
                       kStart,
                       Then(Times(3, kUp), {kDown, kDown, kPgDn}),
                       {2, 4, 24}},
        NavigationCase{"NoEntriesPgDnActsOnceFromRow3",
                       1,
                       kStart,
                       Then(Times(3, kUp), {kPgDn, kPgDn, kDown}),
                       {25, 3, 48}},
        NavigationCase{"DownAtEntryCountStillActs", 5, {5, 7, 24}, {kDown}, {6, 8, 24}},
        NavigationCase{"PgDnAtEntryCountStillActs", 5, {5, 7, 24}, {kPgDn}, {29, 7, 48}},
        NavigationCase{
            "OrdinaryKeyChangesNothing", 30, kStart, {Ordinary(13), Ordinary('a')}, kStart},
        // End: the bar on the last entry (entryCount - 1), the window ending
        // three entries past it once the list is longer than the window.
        NavigationCase{"EndAt6Entries", 7, kStart, {kEnd}, {6, 8, 24}},
        NavigationCase{"EndAt21Entries", 22, kStart, {kEnd}, {21, 23, 24}},
        NavigationCase{"EndAt24Entries", 25, kStart, {kEnd}, {24, 23, 27}},
        NavigationCase{"EndAt25Entries", 26, kStart, {kEnd}, {25, 23, 28}},
        NavigationCase{"EndAt500Entries", 501, kStart, {kEnd}, {500, 23, 503}},
        NavigationCase{"EndFromPastTheEnd", 26, {49, 6, 69}, {kEnd}, {25, 23, 28}},
        NavigationCase{"EndWithNoEntriesStaysOnTheList", 1, kStart, {kEnd}, {1, 3, 24}},
        NavigationCase{"EndTwiceIsEnd", 501, kStart, {kEnd, kEnd}, {500, 23, 503}},
        // Home: the starting view, from anywhere.
        NavigationCase{"HomeAt6Entries", 7, kStart, {kEnd, kHome}, kStart},
        NavigationCase{"HomeAt24Entries", 25, kStart, {kEnd, kHome}, kStart},
        NavigationCase{"HomeAt25Entries", 26, kStart, {kEnd, kHome}, kStart},
        NavigationCase{"HomeAt500Entries", 501, kStart, {kEnd, kHome}, kStart},
        NavigationCase{"HomeFromMidList", 501, {260, 12, 274}, {kHome}, kStart},
        // From End the other keys go on as from any view.
        NavigationCase{"EndThenUpAndDown", 501, kStart, {kEnd, kUp, kDown, kDown}, {501, 23, 504}},
        NavigationCase{"EndThenPgUp", 501, kStart, {kEnd, kPgUp}, {476, 23, 479}},
        NavigationCase{"EndThenPgDn", 501, kStart, {kEnd, kPgDn}, {524, 23, 527}}),
    [](const ::testing::TestParamInfo<NavigationCase>& info) { return info.param.name; });

// An ordinary key ends the wait even though it moves nothing, as OrdinaryKeyChangesNothing above
// shows; the extended keys F4, F1 and Left have to be passed over inside the same call.
TEST(NavigationTest, OtherExtendedKeysDoNotEndTheWait) {
  TestPc pc;
  pc.tables.entries.entryCount = 30;
  pc.tables.view = kStart;
  pc.keyboard.OnWait({Extended(scan::kF4), Extended(scan::kF1), Extended(scan::kLeft), kDown});
  HandleNavigationKey(pc.console, pc.tables.entries, pc.tables.view, pc.tables.find,
                      pc.program);  // returns only for the Down
  EXPECT_EQ(pc.tables.view, (ViewState{5, 7, 24}));
  EXPECT_TRUE(pc.keyboard.exhausted());
}

struct BrowserLoopTest : ::testing::Test {
  TestPc pc;
  ProgramState& state = pc.tables;
  int editorRuns = 0;

  BrowserLoopTest() {
    for (int k = 1; k <= 30; ++k) state.entries.entryText.slot(k) = "ENTRY" + std::to_string(k);
    state.entries.entryCount = 31;
    state.view = kStart;
    // A stand-in editor: marks row 10 so that a repaint shows.
    pc.traps.SetHandler(TrapKey::kF2, [this] {
      ++editorRuns;
      pc.screen.MoveCursor(10, 30);
      pc.screen.WriteText("MARK");
    });
    pc.traps.SetState(TrapKey::kF2, TrapState::kOn);
  }
};

TEST_F(BrowserLoopTest, EveryKeyThatEndsTheWaitRepaintsTheList) {
  pc.keyboard.OnWait(kDown);
  // Down is handled and the list repainted, then the next wait finds no key and throws, so the
  // checks below see the screen after that repaint.
  EXPECT_THROW(RunBrowser(pc.console, pc.tables.entries, pc.tables.view, pc.tables.listPaint,
                          pc.tables.find, pc.program),
               ScriptExhausted);
  EXPECT_EQ(state.view, (ViewState{5, 7, 24}));
  EXPECT_EQ(pc.screen.At(7, 26).bg, 7);  // the bar moved to row 7
  EXPECT_EQ(pc.screen.At(6, 26).bg, 1);
  EXPECT_FALSE(pc.program.state().run.browserWaiting);
}

// The F2 handler runs inside the wait, and the wait goes on without a
// repaint; what the next key does decides whether the list is painted again.
TEST(BrowserLoop, TheEditorRunsInsideTheWaitAndOnlyKeysThatEndItRepaint) {
  struct Case {
    PcKey key;
    bool repainted;
  };
  for (Case c : {Case{Extended(scan::kLeft), false}, Case{Ordinary('x'), true},
                 Case{Extended(scan::kRight), false}, Case{kDown, true}}) {
    TestPc fresh;
    ProgramState& s = fresh.tables;
    for (int k = 1; k <= 30; ++k) s.entries.entryText.slot(k) = "ENTRY" + std::to_string(k);
    s.entries.entryCount = 31;
    // Selected 32 is past entryCount 31, so the view stays put and a lost MARK can come only from
    // the repaint, not from a scroll.
    s.view = ViewState{32, 23, 35};  // Down is refused but still repaints
    int runs = 0;
    fresh.traps.SetHandler(TrapKey::kF2, [&] {
      ++runs;
      EXPECT_FALSE(
          fresh.program.state().run.browserWaiting);  // a handler does not wait for browser keys
      fresh.screen.MoveCursor(10, 30);
      fresh.screen.WriteText("MARK");
    });
    fresh.traps.SetState(TrapKey::kF2, TrapState::kOn);
    fresh.keyboard.OnWait({Extended(scan::kF2), c.key});
    // Both outcomes end in this exception: after Left or Right the same wait runs out of keys,
    // after x or Down the loop repaints and the next wait does.
    EXPECT_THROW(RunBrowser(fresh.console, fresh.tables.entries, fresh.tables.view,
                            fresh.tables.listPaint, fresh.tables.find, fresh.program),
                 ScriptExhausted);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(fresh.Cells(10, 30, 33) == "MARK", !c.repainted)
        << int(c.key.code) << "/" << int(c.key.scan);
  }
}

// F2 pressed while the list is painted waits for the browser's key wait.
TEST_F(BrowserLoopTest, F2PressedDuringARepaintStartsTheEditorOnlyInTheWait) {
  // Pressed before the paint starts, so the key is already there while RedrawList runs; the count
  // of 0 after it shows that painting does not run the handler.
  pc.keyboard.PressNow(Extended(scan::kF2));
  RedrawList(pc.screen, pc.tables.entries, pc.tables.view, pc.tables.listPaint, pc.program);
  EXPECT_EQ(editorRuns, 0);
  EXPECT_FALSE(pc.program.state().run.browserWaiting);
  // The blank ends the wait without moving the bar; with F2 alone the wait would run out of keys
  // and throw.
  pc.keyboard.OnWait(Ordinary(' '));
  HandleNavigationKey(pc.console, pc.tables.entries, pc.tables.view, pc.tables.find, pc.program);
  EXPECT_EQ(editorRuns, 1);
  EXPECT_FALSE(pc.program.state().run.browserWaiting);
}

TEST_F(BrowserLoopTest, TheWaitingMarkIsClearedWhenTheWaitFails) {
  // No key is scripted, so the first wait throws; the mark has to be cleared when an exception
  // leaves the call too, not just on a normal return.
  EXPECT_THROW(HandleNavigationKey(pc.console, pc.tables.entries, pc.tables.view, pc.tables.find,
                                   pc.program),
               ScriptExhausted);
  EXPECT_FALSE(pc.program.state().run.browserWaiting);
}

}  // namespace
}  // namespace dov
