// F3, Home and End in the built program, in a terminal: each screen (the
// prompt on row 25 with its cursor, the list after the find, the status line
// back) must be what the in-process PC shows after the same keys; a find
// that finds nothing rings the bell once and changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_drive.h"
#include "e2e/model_run.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_compare.h"

namespace dov::e2e {
namespace {

using namespace std::chrono_literals;

Key F3() { return {"\x1bOR", Extended(scan::kF3)}; }
Key Home() { return {"\x1b[H", Extended(scan::kHome)}; }
Key End() { return {"\x1b[F", Extended(scan::kEnd)}; }
Key Esc() { return {"\x1b", Ordinary(27)}; }
Key Backspace() { return {"\x7f", Ordinary(8)}; }
Key CtrlU() { return {"\x15", Ordinary(21)}; }

// F3, the text, Enter.
std::vector<Key> FindKeys(std::string_view text, bool erase = false) {
  std::vector<Key> keys{F3()};
  if (erase) keys.push_back(CtrlU());
  for (const Key& k : Typed(text)) keys.push_back(k);
  keys.push_back(Enter());
  return keys;
}

class Find : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTinyDrive(drive_.path());
    CopyDrive(drive_.path(), run_.path());
    PtyTerminal::Options options;
    options.cwd = run_.path();
    term_ = std::make_unique<PtyTerminal>(options);
    term_->Start({ProgramBinary().string()});
    ASSERT_TRUE(Shows(ModelRun(drive_.path(), {}).pc.screen));
    before_ = IndexDat();
  }
  void TearDown() override {
    if (!term_->exited()) {
      term_->Send(F10().bytes);
      term_->WaitExit();
    }
  }

  PtyTerminal& term() { return *term_; }
  const std::filesystem::path& drive() const { return drive_.path(); }
  std::string IndexDat() const { return ReadBytes(run_.path() / "kestrum/users/index.dat"); }

  // Sends the keys, one at a time, each once the one before has been shown.
  void Press(const std::vector<Key>& keys) {
    for (const Key& k : keys) {
      term_->Send(k.bytes);
      term_->Settle();
    }
  }
  ::testing::AssertionResult Shows(const Screen& model) { return ShowsModel(*term_, model); }

  ScratchDir drive_;
  ScratchDir run_;
  std::unique_ptr<PtyTerminal> term_;
  std::string before_;
};

// 78 entries: entry 21 is the first "MBO" file, 22 the second, 68 is
// described "... shown after PgDn", 15 is NOTES TXT.
TEST_F(Find, EveryScreenMatchesTheModel) {
  struct Step {
    const char* what;
    std::vector<Key> keys;
    ViewState view;  // the model's view after the step
    int bells = 0;   // rung by the step
  };
  const std::vector<Step> steps = {
      {"the prompt, typed into", {F3(), Typed("mb")[0], Typed("mb")[1]}, {4, 6, 24}},
      {"found inside the window", {Typed("o")[0], Enter()}, {21, 23, 24}},
      {"again: outside the window, one row down", FindKeys(""), {22, 23, 25}},
      {"by description, outside the window",
       Concat({{F3()}, Repeat(Backspace(), 3), Typed("shown AFTER"), {Enter()}}),
       {68, 23, 71}},
      {"the keys after it", {PgUp(), Up(), Down()}, {44, 23, 47}},
      {"round past the end, clamped at the top", FindKeys("notes", true), {15, 17, 24}},
      {"found nowhere", FindKeys("zzz", true), {15, 17, 24}, 1},
      {"the keys after it", {Down(), PgDn(), Up()}, {39, 17, 48}},
      {"Esc closes the prompt", {F3(), Typed("x")[0], Esc()}, {39, 17, 48}},
      {"End", {End()}, {78, 23, 81}},
      {"the keys after End", {Up(), Down(), Down(), PgUp()}, {55, 23, 58}},
      {"Home", {Home()}, {4, 6, 24}},
      {"the keys after Home", {Down(), PgDn(), PgUp(), Up()}, {4, 6, 24}},
  };
  std::vector<Key> script;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int bells = term().bells();
    Press(step.keys);
    script.insert(script.end(), step.keys.begin(), step.keys.end());
    ModelRun model(drive(), script);
    ASSERT_FALSE(model.ended);
    EXPECT_EQ(model.pc.program.state().view, step.view);
    EXPECT_TRUE(Shows(model.pc.screen));
    if (step.bells > 0) {
      EXPECT_TRUE(term().WaitUntil(
          [&](const PtyTerminal& t) { return t.bells() >= bells + step.bells; }, 30s));
    }
    term().Settle();
    EXPECT_EQ(term().bells() - bells, step.bells);
  }
  term().Send(F10().bytes);
  ASSERT_TRUE(term().WaitExit());
  EXPECT_EQ(term().exitStatus(), 0);
  EXPECT_EQ(IndexDat(), before_);
}

// Esc and then 3 is F3, for terminals that keep the function keys.
TEST_F(Find, EscThen3OpensThePrompt) {
  Press({Esc(), Key{"3", Ordinary('3')}});
  Press(Typed("sdir"));
  EXPECT_TRUE(Shows(
      ModelRun(drive(), Concat({{Esc(), Key{"3", Ordinary('3')}}, Typed("sdir")})).pc.screen));
  EXPECT_EQ(term().RowUtf8(25).substr(0, 10), "Find: sdir");
}

// F2 while the prompt is open: the editor opens once the find has moved the
// bar, on the entry found, and its record takes that entry's name.
TEST_F(Find, F2WhileThePromptIsOpenDescribesTheEntryFound) {
  const std::vector<Key> keys = Concat({{F3()}, Typed("budget"), {F2(), Enter()}});
  Press(keys);
  ASSERT_TRUE(term().WaitUntil([](const PtyTerminal& t) {
    return t.cursor().visible && t.cursor().row == 6 && t.cursor().col == 27;
  })) << term().ScreenDump();
  const std::vector<Key> typed = Typed("the budget");
  Press(typed);
  Press({Enter()});
  ModelRun model(drive(), Concat({keys, typed, {Enter()}}));
  EXPECT_EQ(model.pc.program.state().view, (ViewState{40, 6, 60}));
  EXPECT_TRUE(Shows(model.pc.screen));
  ASSERT_TRUE(term().WaitUntil([&](const PtyTerminal&) { return IndexDat() != before_; }));
  EXPECT_EQ(IndexDat(), model.IndexDat());
  EXPECT_EQ(IndexDat().substr(before_.size(), 20), "BUDGET   XLS    the ");
}

// F10 while the prompt is open ends the run at once, without Enter.
TEST_F(Find, F10WhileThePromptIsOpenEndsTheRun) {
  Press(Concat({{F3()}, Typed("budget")}));
  term().Send(F10().bytes);
  ASSERT_TRUE(term().WaitExit());
  EXPECT_EQ(term().exitStatus(), 0);
  EXPECT_EQ(term().stderrText(), "");
  EXPECT_FALSE(term().altScreen());
  EXPECT_TRUE(term().cursor().visible);
  EXPECT_EQ(IndexDat(), before_);
}

}  // namespace
}  // namespace dov::e2e
