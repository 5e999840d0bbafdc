// Typing into the description input as people do: glyphs whose code page
// 437 codes are below 32, keys sent together with F2 in one write (a paste,
// a slow link), a paste longer than the line holds, and descriptions typed
// on the last list row. Whatever is typed must be stored whole, under the
// name the list showed, and the browser screen must come back whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "e2e/e2e_drive.h"
#include "e2e/model_run.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_compare.h"

namespace dov::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kRecordBytes = 70;

// The codes that the list window shows in columns 4 to 16 of a row: the
// shown name that the editor stores as the record's key.
std::string ShownName(const Screen& screen, int row) {
  std::string name;
  for (int col = 4; col <= 16; ++col) name += static_cast<char>(screen.At(row, col).code);
  return name;
}

// A record as the description input appends it.
std::string Record(const std::string& name, std::string_view typed) {
  std::string field(typed.substr(0, 52));
  field.resize(52, ' ');
  return name + "   " + field + "\r\n";
}

std::u32string Wide(std::string_view ascii) { return std::u32string(ascii.begin(), ascii.end()); }

std::string Letters(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

class Typing : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTinyDrive(drive_.path());
    CopyDrive(drive_.path(), run_.path());
    before_ = IndexDat();
    PtyTerminal::Options options;
    options.cwd = run_.path();
    term_ = std::make_unique<PtyTerminal>(options);
    term_->Start({ProgramBinary().string()});
    ASSERT_TRUE(Shows(ModelRun(drive_.path(), {}).pc.screen));
  }
  void TearDown() override {
    if (!term_->exited()) {
      term_->Send(key::kF10);
      term_->WaitExit();
    }
  }

  PtyTerminal& term() { return *term_; }
  std::string IndexDat() const { return ReadBytes(run_.path() / "kestrum/users/index.dat"); }
  // What the run has appended to index.dat.
  std::string Added() const { return IndexDat().substr(before_.size()); }

  // Waits until index.dat has grown by `records` records.
  ::testing::AssertionResult WaitForRecords(std::size_t records,
                                            std::chrono::milliseconds timeout = 5s) {
    const std::size_t want = before_.size() + records * kRecordBytes;
    if (term_->WaitUntil([&](const PtyTerminal&) { return IndexDat().size() >= want; }, timeout))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "index.dat grew by " << Added().size() << " bytes, not "
                                         << records * kRecordBytes << "\n"
                                         << term_->ScreenDump();
  }
  ::testing::AssertionResult Shows(const Screen& model) {
    std::string diff;
    term_->WaitUntil(
        [&](const PtyTerminal& t) {
          diff = CompareScreens(t, model);
          return diff.empty();
        },
        10s);
    if (diff.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << diff << term_->ScreenDump();
  }
  // F2, then wait until the input shows its cursor.
  ::testing::AssertionResult OpenEditor() {
    term_->Send(key::kF2);
    if (term_->WaitUntil([](const PtyTerminal& t) { return t.cursor().visible; }, 5s))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "F2 opened no input\n" << term_->ScreenDump();
  }
  void ExitWithF10() {
    term_->Send(key::kF10);
    ASSERT_TRUE(term_->WaitExit());
    EXPECT_EQ(term_->exitStatus(), 0);
  }
  const fs::path& drive() const { return drive_.path(); }

 private:
  ScratchDir drive_;
  ScratchDir run_;
  std::string before_;
  std::unique_ptr<PtyTerminal> term_;
};

// ♥ is code 3 (Ctrl-C), § 21 (Ctrl-U), ← 27 (Esc), ◘ 8 (Backspace), ○ 9
// (Tab): typed, each is stored as its code, never taken for a key. ♪ 13,
// ◙ 10 and → 26 would split the record or end the file: refused, beeping.
TEST_F(Typing, GlyphsWithCodesBelow32AreStoredAsTyped) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  ASSERT_TRUE(OpenEditor());
  const int bellsBefore = term().bells();
  term().Type("A♥§←♪◘○◙→☺♦☼xyz");
  ASSERT_TRUE(term().WaitUntil([](const PtyTerminal& t) {
    return t.RowText(6).substr(26, 12) == U"A♥§←◘○☺♦☼xyz";
  })) << term().ScreenDump();
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  EXPECT_EQ(Added(), Record(name, "A\x03\x15\x1b\x08\x09\x01\x04\x0fxyz"));
  EXPECT_GE(term().bells() - bellsBefore, 1);
  ExitWithF10();
}

// LF is Ctrl-J: it neither ends the input nor enters anything; CR and the
// keypad's Enter end it.
TEST_F(Typing, CtrlJIsNoEnter) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  ASSERT_TRUE(OpenEditor());
  term().Send("xy\nz\n");
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  ASSERT_TRUE(OpenEditor());
  term().Send("w\x1bOM");  // keypad Enter
  ASSERT_TRUE(WaitForRecords(2));
  EXPECT_EQ(Added(), Record(name, "xyz") + Record(name, "w"));
  ExitWithF10();
}

// F2 and what follows it in one write: the input opens before the keys
// after F2 are read, twice in one write as well, and an F10 after a
// description in the same write ends the run only after it is stored.
TEST_F(Typing, KeysSentTogetherWithF2ReachTheInput) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  term().Send(std::string(key::kF2) + "hello\r");
  ASSERT_TRUE(WaitForRecords(1));
  EXPECT_EQ(Added(), Record(name, "hello"));

  term().Send(std::string(key::kF2) + "ab\r" + std::string(key::kF2) + "cd\r");
  ASSERT_TRUE(WaitForRecords(3));
  EXPECT_EQ(Added(), Record(name, "hello") + Record(name, "ab") + Record(name, "cd"));

  term().Send(std::string(key::kF2) + "ef\r" + std::string(key::kF10));
  ASSERT_TRUE(term().WaitExit());
  EXPECT_EQ(term().exitStatus(), 0);
  EXPECT_EQ(Added(),
            Record(name, "hello") + Record(name, "ab") + Record(name, "cd") + Record(name, "ef"));
}

// 300 characters and Enter in one write: the line keeps 255, the 45 refused
// characters give one beep after the echo is shown, and the record is
// stored at once.
TEST_F(Typing, ALongPasteIsShownAndStoredAtOnce) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  ASSERT_TRUE(OpenEditor());
  const std::string paste = Letters(300);
  const int bellsBefore = term().bells();
  const auto sent = std::chrono::steady_clock::now();
  term().Send(paste + "\r");
  ASSERT_TRUE(WaitForRecords(1, 20s));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - sent);
  RecordProperty("stored_ms", static_cast<int>(took.count()));
  EXPECT_LT(took, 1s) << "stored after " << took.count() << " ms";
  EXPECT_EQ(Added(), Record(name, paste));
  // The echo: 54 characters on the bar's row from column 27, 80 on each of
  // the next two rows, the rest of the 255 on the row after them.
  ASSERT_TRUE(term().WaitUntil([&](const PtyTerminal& t) {
    return t.RowText(6).substr(26) == Wide(paste.substr(0, 54));
  })) << term().ScreenDump();
  EXPECT_EQ(term().RowText(7), Wide(paste.substr(54, 80)));
  EXPECT_EQ(term().RowText(8), Wide(paste.substr(134, 80)));
  EXPECT_EQ(term().RowText(9).substr(0, 41), Wide(paste.substr(214, 41)));
  term().Settle(400ms);
  EXPECT_EQ(term().bells() - bellsBefore, 1);
  ExitWithF10();
}

// The title line, the frame and the status line of the model: what
// DrawBrowserScreen painted and the list window leaves alone.
std::string FrameDiff(const PtyTerminal& term, const Screen& model) {
  std::string diff;
  for (int rows : {1, 24}) {
    CompareOptions options;
    options.firstRow = rows;
    options.lastRow = rows + 1;
    options.cursor = false;
    diff += CompareScreens(term, model, options);
  }
  for (int row = 3; row <= 23; ++row) {
    for (int col : {1, 80}) {
      const Cell& want = model.At(row, col);
      const TermCell got = term.Cell(row, col);
      if (GlyphOf(want) != got.ch || (want.fg & 15) != got.fg || (want.bg & 7) != got.bg) {
        diff += "row " + std::to_string(row) + " col " + std::to_string(col) + " differs\n";
      }
    }
  }
  return diff;
}

// A 60-character description on row 23 runs onto row 24, and Enter there
// scrolls the screen. The next F2 still stores its record under the name
// the list showed, and the next repaint gives back the whole frame.
TEST_F(Typing, DescriptionsOnTheLastRowKeepTheirKeyAndTheFrame) {
  const std::vector<Key> down17 = Repeat(Down(), 17);
  std::string downs;
  for (const Key& k : down17) downs += k.bytes;
  term().Send(downs);
  const ModelRun browsed(drive(), down17);
  ASSERT_TRUE(Shows(browsed.pc.screen));
  const std::string name = ShownName(browsed.pc.screen, 23);

  const std::string sixty = Letters(60);
  ASSERT_TRUE(OpenEditor());
  term().Type(sixty);
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  ASSERT_TRUE(OpenEditor());
  term().Type("second");
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(2));
  EXPECT_EQ(Added(), Record(name, sixty) + Record(name, "second"));

  term().Send("x");  // an ordinary key: the list is painted again
  term().Settle();
  std::string diff;
  term().WaitUntil(
      [&](const PtyTerminal& t) {
        diff = FrameDiff(t, browsed.pc.screen);
        return diff.empty();
      },
      3s);
  EXPECT_EQ(diff, "") << term().ScreenDump();
  EXPECT_EQ(term().RowText(23).substr(25, 54), Wide("  second" + std::string(46, ' ')));
  ExitWithF10();
}

// A lone Esc is the input's erase even when a letter follows at once; Esc
// and a letter sent as one sequence are Alt with the letter (a beep).
TEST_F(Typing, EscTypedBeforeALetterErasesTheLine) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  ASSERT_TRUE(OpenEditor());
  term().Type("abc");
  term().Settle();
  term().Send("\x1b");
  std::this_thread::sleep_for(25ms);  // a fast typist, well inside the Esc timeout
  term().Send("d");
  term().Send(
      "\x1b"
      "e");  // one sequence: Alt-E
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  EXPECT_EQ(Added(), Record(name, "d"));
  ExitWithF10();
}

}  // namespace
}  // namespace dov::e2e
