#include "platform/pc/keyboard.h"

#include <gtest/gtest.h>

#include "platform/pc/dos_error.h"
#include "support/keyboard_peer.h"

namespace dov {
namespace {

int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DosError& e) {
    return e.number();
  }
  return 0;
}

TEST(Keyboard, KeysComeInOrderAndPollReturnsEmptyWhenNoneWaits) {
  KeyTraps traps;
  Keyboard keyboard(traps);
  keyboard.Press(Ordinary('a'));
  keyboard.Press(Extended(scan::kDown));
  EXPECT_EQ(keyboard.PollKey(), "a");
  EXPECT_EQ(keyboard.PollKey(), std::string({'\0', char(scan::kDown)}));
  EXPECT_EQ(keyboard.PollKey(), "");
}

// The step boundary looks at one flag: it is up only while a handler could
// start, so an F2 that must wait for the browser costs the boundaries
// nothing, and an F10 or a held trap's release still raises it.
TEST(KeyTraps, AttentionOnlyWhileAHandlerCouldStart) {
  KeyTraps traps;
  traps.SetState(TrapKey::kF2, TrapState::kOn);
  traps.SetState(TrapKey::kF10, TrapState::kOn);
  traps.SetF2Allowed(false);
  traps.SetPending(TrapKey::kF2, 1);
  EXPECT_FALSE(traps.attention());
  traps.SetF2Allowed(true);
  EXPECT_TRUE(traps.attention());
  traps.SetF2Allowed(false);
  traps.SetPending(TrapKey::kF10, 2);
  EXPECT_TRUE(traps.attention());
  traps.ClearPending(TrapKey::kF10);
  EXPECT_FALSE(traps.attention());
  // A held trap's press waits for its handler to return.
  traps.SetF2Allowed(true);
  traps.SetState(TrapKey::kF2, TrapState::kHeld);
  EXPECT_FALSE(traps.attention());
  traps.SetState(TrapKey::kF2, TrapState::kOn);
  EXPECT_TRUE(traps.attention());
}

TEST(Keyboard, AClosedInputGivesTheKeysLeftThenError68) {
  KeyTraps traps;
  Keyboard keyboard(traps);
  keyboard.Press(Ordinary('x'));
  keyboard.Close();
  EXPECT_EQ(keyboard.PollKey(), "x");
  EXPECT_EQ(ErrorOf([&] { keyboard.PollKey(); }), 68);
  EXPECT_EQ(ErrorOf([&] { keyboard.WaitKey(); }), 68);
}

TEST(Keyboard, RefusedCharactersAreCountedForTheNextWait) {
  KeyTraps traps;
  Keyboard keyboard(traps);
  int waits = 0;
  keyboard.SetBeforeWait([&] { ++waits; });
  keyboard.Refuse();
  keyboard.Refuse();
  EXPECT_EQ(keyboard.TakeRefused(), 2);
  EXPECT_EQ(keyboard.TakeRefused(), 0);
  keyboard.PollKey();
  EXPECT_GE(waits, 1);
}

// Both traps armed, and the program already reading keys: from then on a
// trapped press takes its turn among the keys typed before it.
struct OrderTest : ::testing::Test {
  KeyTraps traps;
  Keyboard keyboard{traps};
  const PcKey kF2 = Extended(scan::kF2);
  const PcKey kF10 = Extended(scan::kF10);
  OrderTest() {
    traps.SetState(TrapKey::kF2, TrapState::kOn);
    traps.SetState(TrapKey::kF10, TrapState::kOn);
    EXPECT_EQ(keyboard.PollKey(), "");
  }
};

// F2 and a line typed after it in one burst: the browser's key read returns
// nothing until F2's handler starts, and the second F2 waits for the keys
// typed before it to be read.
TEST_F(OrderTest, KeysPressedAfterATrappedKeyWaitForItsHandler) {
  keyboard.Press({kF2, Ordinary('a'), Ordinary(13), kF2, Ordinary('b')});
  EXPECT_TRUE(traps.pending(TrapKey::kF2));
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_EQ(keyboard.PollKey(), "");
  keyboard.TrapStarted(TrapKey::kF2);
  EXPECT_FALSE(traps.pending(TrapKey::kF2));
  EXPECT_EQ(keyboard.WaitKey(), Ordinary('a'));
  EXPECT_EQ(keyboard.WaitKey(), Ordinary(13));
  EXPECT_FALSE(traps.pending(TrapKey::kF2)) << "the second F2 is not reached yet";
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_TRUE(traps.pending(TrapKey::kF2));
  keyboard.TrapStarted(TrapKey::kF2);
  EXPECT_EQ(keyboard.PollKey(), "b");
}

// F10 typed into the line is passed by the input (the keys after it still
// come) and is due from then on; an F10 after the last key read is not.
TEST_F(OrderTest, TheLineInputPassesAMarkAndMakesItDue) {
  keyboard.Press({Ordinary('a'), kF10, Ordinary('b'), Ordinary(13), kF2});
  EXPECT_FALSE(traps.pending(TrapKey::kF10));
  EXPECT_EQ(keyboard.WaitKey(), Ordinary('a'));
  EXPECT_FALSE(traps.pending(TrapKey::kF10));
  EXPECT_EQ(keyboard.WaitKey(), Ordinary('b'));
  EXPECT_TRUE(traps.pending(TrapKey::kF10));
  EXPECT_EQ(keyboard.WaitKey(), Ordinary(13));
  EXPECT_FALSE(traps.pending(TrapKey::kF2));
}

// With nothing waiting before it a trapped press is due at once, and more
// presses of it before its handler starts count as one.
TEST_F(OrderTest, PressesWithNothingBeforeThemAreDueAtOnceAndCountAsOne) {
  keyboard.Press({kF10, kF10, kF10});
  EXPECT_TRUE(traps.pending(TrapKey::kF10));
  EXPECT_FALSE(testing::HasKey(keyboard));
  keyboard.TrapStarted(TrapKey::kF10);
  EXPECT_FALSE(traps.pending(TrapKey::kF10));
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_FALSE(traps.pending(TrapKey::kF10));
}

// In the browser's read Esc and a digit are that function key: a trapped
// press in the pair's place, or the key itself; Esc waits for the key after
// it. The line input reads the two keys as they are.
TEST_F(OrderTest, EscAndADigitAreAFunctionKeyInTheBrowser) {
  const PcKey esc = Ordinary(27);
  keyboard.Press({esc, Ordinary('0')});
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_TRUE(traps.pending(TrapKey::kF10));
  keyboard.TrapStarted(TrapKey::kF10);

  keyboard.Press(esc);
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_FALSE(traps.pending(TrapKey::kF2));
  keyboard.Press(Ordinary('2'));
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_TRUE(traps.pending(TrapKey::kF2));
  keyboard.TrapStarted(TrapKey::kF2);

  keyboard.Press({esc, Ordinary('5'), esc, Ordinary('x')});
  keyboard.Paste({Ordinary('1')}, false);
  EXPECT_EQ(keyboard.PollKey(), std::string({'\0', char(scan::kF1 + 4)}));
  EXPECT_EQ(keyboard.PollKey(), "\x1b");
  EXPECT_EQ(keyboard.PollKey(), "x");
  keyboard.Press(esc);
  keyboard.Paste({Ordinary('1')}, false);
  EXPECT_EQ(keyboard.PollKey(), "\x1b") << "a pasted digit is no function key";
  EXPECT_EQ(keyboard.PollKey(), "");

  keyboard.Press({esc, Ordinary('0')});
  EXPECT_EQ(keyboard.WaitKey(), esc);
  EXPECT_EQ(keyboard.WaitKey(), Ordinary('0'));
  EXPECT_FALSE(traps.pending(TrapKey::kF10));
}

// Alt with a digit (what a terminal sends for Esc and the digit together)
// is that function key in the browser's read, and itself in the line
// input's.
TEST_F(OrderTest, AltAndADigitAreAFunctionKeyInTheBrowser) {
  keyboard.Press(Extended(scan::kAlt0));
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_TRUE(traps.pending(TrapKey::kF10));
  keyboard.TrapStarted(TrapKey::kF10);
  keyboard.Press({Extended(scan::kAlt1 + 1), Extended(scan::kAlt1 + 2)});
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_TRUE(traps.pending(TrapKey::kF2));
  keyboard.TrapStarted(TrapKey::kF2);
  EXPECT_EQ(keyboard.PollKey(), std::string({'\0', char(scan::kF1 + 2)}));

  keyboard.Press(Extended(scan::kAlt1 + 1));
  EXPECT_EQ(keyboard.WaitKey(), Extended(scan::kAlt1 + 1));
  EXPECT_FALSE(traps.pending(TrapKey::kF2));
}

// A paste is the line input's: the browser drops it whole, without a beep;
// the line input takes its keys, and a cut paste beeps once after its last.
TEST_F(OrderTest, APasteIsForTheLineInputOnly) {
  keyboard.Paste({Ordinary('a'), Ordinary(27), Ordinary('0')}, true);
  keyboard.Press(Ordinary('c'));
  EXPECT_EQ(keyboard.PollKey(), "c");
  EXPECT_EQ(keyboard.TakeRefused(), 0);
  EXPECT_FALSE(traps.pending(TrapKey::kF10));

  keyboard.Paste({Ordinary('a'), Ordinary('b')}, true);
  EXPECT_EQ(keyboard.WaitKey(), Ordinary('a'));
  EXPECT_EQ(keyboard.TakeRefused(), 0);
  EXPECT_EQ(keyboard.WaitKey(), Ordinary('b'));
  EXPECT_EQ(keyboard.TakeRefused(), 1);
  keyboard.Paste({}, true);
  EXPECT_EQ(keyboard.TakeRefused(), 1);
}

// Before the program reads its first key (index building), F10 is due at
// once even behind a typed key, so that it ends the run at the next step
// boundary; the typed key stays for the browser.
TEST(Keyboard, BeforeTheFirstReadATrappedKeyIsDueAtOnce) {
  KeyTraps traps;
  traps.SetState(TrapKey::kF10, TrapState::kOn);
  Keyboard keyboard(traps);
  keyboard.Press(Ordinary('x'));
  keyboard.Press(Extended(scan::kF10));
  EXPECT_TRUE(traps.pending(TrapKey::kF10));
  EXPECT_EQ(keyboard.PollKey(), "x");
  EXPECT_EQ(keyboard.PollKey(), "");
}

}  // namespace
}  // namespace dov
