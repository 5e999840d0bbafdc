// The user's terminal as the PC's screen and keyboard.
//
// Output (main thread only): Show paints the 80x25 screen model at the top
// left of the terminal with ncurses, in code page 437 glyphs when the locale
// is UTF-8 and in ASCII stand-ins otherwise, so that no byte of screen
// content ever reaches the terminal as a control code. Colours: on a
// terminal with 16 colours the PC palette maps to the terminal's colours (PC
// 1 blue is ANSI 4, PC 4 red is ANSI 1, ...); with 8 colours a bright
// foreground is shown bold; without colours bold, reverse (light grey
// backgrounds) and blink. The cursor is placed, hidden or shown; a cursor
// whose scan lines start at 0 to 3 is a block, any other an underline
// (DECSCUSR, sent where the terminal has it: terminfo "Ss" or an xterm-like
// TERM). A terminal smaller than 80x25 shows only a message until it is large
// enough: "dovralin needs a terminal of at least 80x25; this one is 70x20."
// and "Make it larger, or press F10 to leave (while a description is typed:
// F10, then Enter).", each wrapped to its width. Keys are taken all the
// while, so F10 does what it always does: once its trap is armed it leaves
// at the next step boundary, and in the description input after Enter;
// before that, the error report's key wait takes any key. A resize (SIGWINCH) is taken
// up at the next Show, which repaints everything; between two Shows nothing
// is painted.
//
// Input: a keyboard thread owns terminal input. It waits on the terminal,
// decodes the bytes with libtermkey (xterm modifier sequences, an Esc timeout,
// UTF-8), turns each key into its PC key (term_keys.h) and calls
// Keyboard::Press. It never calls ncurses. A typed character without a code
// page 437 code calls the refusal callback on the keyboard thread. When the
// terminal goes away (end of input, an input error) the thread calls
// Keyboard::Close and ends.
//
// The terminal goes into raw mode: Ctrl-C, Ctrl-Z and Ctrl-\ are keys of the
// program, not signals.
//
// Ways out. Restore puts the terminal back as it was: keyboard thread
// stopped, cursor shape reset to the terminal's default, cursor visible,
// ncurses ended (the terminal leaves the alternate screen, so the user sees
// again what was on it before the program started), the tty modes saved at
// Start set again, the locale's character type as it was. It runs from
// Restore, the destructor, and at exit() (atexit). SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and the crash signals SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL
// are caught while the terminal is started: the handler, with
// async-signal-safe calls only, sets the saved tty modes again and writes the
// terminal's reset strings (attributes off, normal cursor, cursor shape to
// default, leave the alternate screen), then gives the signal back to the
// handler that was there before (normally the default action) and raises it
// again, so that the process ends as the signal says and the shell reports it
// ("Terminated", "Segmentation fault", ...) on a sane terminal. A signal that
// was ignored at Start stays ignored. A process that ends with _exit or by
// SIGKILL leaves the terminal as it was at that moment ("reset" mends it).
//
// Only one Terminal can be started at a time (signal handlers reach its saved
// tty modes through one process-wide slot). Open, Start, Show, Bell and
// Restore belong to the main thread. Start sets the locale's character type
// from the environment when it is still "C", and gives the main thread an
// alternate signal stack when it has none (so that a stack overflow still
// gives the terminal back).
#pragma once

#include <termios.h>
#include <termkey.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/csi_filter.h"
#include "platform/pc/display.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"

// ncurses' screen type; the header is kept out of this one.
struct screen;

namespace dov {

class Terminal : public Display {
 public:
  // Opens the controlling terminal /dev/tty, so that standard output may be
  // redirected while the screen still goes to the terminal. nullptr, with the
  // reason in *whyNot (when given), when the process has no terminal, TERM is
  // not set or not known, or the terminal cannot place its cursor.
  static std::unique_ptr<Terminal> Open(std::string* whyNot);
  // The same on a terminal the caller has open (a pseudo-terminal in
  // tests). The descriptor stays the caller's and must stay open until
  // Restore.
  static std::unique_ptr<Terminal> OpenFd(int fd, std::string* whyNot);

  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Called on the keyboard thread for a typed character that has no code
  // page 437 code (the owner beeps, e.g. by flagging the main thread). Set
  // before Start.
  void SetOnRefused(std::function<void()> onRefused) { onRefused_ = std::move(onRefused); }

  // Takes over the terminal: saves its tty modes, catches the signals above,
  // starts ncurses (raw, no echo, colours, no typeahead check) and the
  // keyboard thread, which presses keys on keyboard. keyboard must outlive
  // Restore. Throws std::runtime_error when ncurses cannot start. Once only.
  void Start(Keyboard& keyboard);

  // Main thread only. Cheap when nothing changed: returns at once when the
  // screen's version is the one shown last and no resize is pending.
  void Show(const Screen& screen) override;
  // Rings the terminal bell. Main thread only.
  void Bell() override;
  // True when a resize is waiting for the next Show.
  bool NeedsShow() const override;

  // Gives the terminal back as it was before Start. Idempotent; a Terminal
  // that was never started does nothing.
  void Restore();

  // Whether glyphs go out as UTF-8 (else ASCII stand-ins). Valid after Start.
  bool utf8() const { return utf8_; }

 private:
  enum class ColorMode { kNone, kEight, kSixteen };

  Terminal(int fd, bool ownsFd);
  void SetUpColors();
  void DropSignalStack();
  void Paint(const Screen& screen);
  void PaintTooSmall();
  void PlaceCursor(const CursorState& cursor);
  void TakeResize();
  void InputLoop();
  void PushKeys(const std::string& safe);
  void Deliver(const TermKeyKey& key);

  int fd_;
  bool ownsFd_;
  bool started_ = false;
  bool restored_ = false;
  std::string savedLocale_;
  termios savedModes_{};
  std::unique_ptr<char[]> signalStack_;  // where the signal handlers run, when the thread had none
  bool utf8_ = false;

  // ncurses (main thread only)
  ::screen* screen_ = nullptr;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  ColorMode colors_ = ColorMode::kNone;
  bool cursorShapes_ = false;
  int rows_ = 0;
  int cols_ = 0;
  bool fullRepaint_ = true;
  bool tooSmallShown_ = false;
  std::uint64_t shownVersion_ = 0;
  std::array<Cell, Screen::kRows * Screen::kCols> shown_{};
  int shownVisible_ = -1;  // -1: not known
  int shownShape_ = -1;    // -1: not set; 2 block, 4 underline

  // keyboard thread
  Keyboard* keyboard_ = nullptr;
  TermKey* keys_ = nullptr;
  std::function<void()> onRefused_;
  std::thread input_;
  CsiFilter filter_{true};
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
};

}  // namespace dov
