// Where the screen model is shown: the user's terminal in the real program,
// nothing in most tests.
#pragma once

namespace dov {

class Screen;

class Display {
 public:
  virtual ~Display() = default;
  // Shows the screen as it is now. Called from the main thread only.
  virtual void Show(const Screen& screen) = 0;
  // Rings the terminal bell.
  virtual void Bell() {}
  // True when the display must be painted again although the screen did not
  // change (the terminal was resized).
  virtual bool NeedsShow() const { return false; }
};

}  // namespace dov
