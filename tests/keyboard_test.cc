#include "platform/pc/keyboard.h"

#include <gtest/gtest.h>

#include "platform/pc/dos_error.h"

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

}  // namespace
}  // namespace dov
