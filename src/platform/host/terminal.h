// The user's terminal as the PC's screen and keyboard. Only one Terminal is
// started at a time, and every way out gives the terminal back as it was.
//
// Three parts, a file each: taking the terminal over and giving it back
// (terminal.cc: tty modes, locale, signals), painting the screen
// (terminal_screen.cc, main thread only) and the keyboard thread
// (terminal_input.cc), which reads the terminal, decodes the bytes with a
// KeyDecoder and presses the keys on the Keyboard. It never calls ncurses.
//
// The locale: in the C or POSIX locale (no LANG, LC_ALL or LC_CTYPE naming a
// character set) the terminal is read and written as UTF-8; any other
// locale's character set is honoured. Glyphs go out as UTF-8 where the
// character set is, else as ASCII stand-ins.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/key_decoder.h"
#include "platform/host/unique_fd.h"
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
  // not set or not known, the terminal cannot place its cursor, or the
  // terminal or its database cannot be opened (too few descriptors, say: the
  // reason then is the host's, "Too many open files").
  static std::unique_ptr<Terminal> Open(std::string* whyNot);
  // The same on a terminal the caller has open (a pseudo-terminal in
  // tests). The descriptor stays the caller's and must stay open until
  // Restore.
  static std::unique_ptr<Terminal> OpenFd(int fd, std::string* whyNot);

  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Called on the keyboard thread for a typed character that has neither a
  // code page 437 code nor a look-alike (the owner beeps, e.g. by flagging
  // the main thread). Set before Start.
  void SetOnRefused(std::function<void()> onRefused) { onRefused_ = std::move(onRefused); }

  // Takes over the terminal: saves its tty modes and locale, catches the
  // signals that end a process, starts ncurses (raw, no echo, colours, no
  // typeahead check), bracketed paste and the keyboard thread, which presses
  // keys on keyboard. keyboard must outlive Restore. Every descriptor the
  // terminal keeps is opened before ncurses starts. Throws
  // std::runtime_error with the reason (too few descriptors, say) when it
  // cannot start; the terminal is then as it was. Once only.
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

  explicit Terminal(int fd);
  // terminal.cc
  void TakeLocale();
  void ArmSignals();
  void DisarmSignals();
  static bool ResizePending();
  static void TakeResizeSignal();
  // terminal_screen.cc. StartScreen returns what puts the terminal's modes
  // back (attributes, cursor, bracketed paste, the alternate screen).
  std::string StartScreen();
  void EndScreen();
  void SetUpColors();
  void Paint(const Screen& screen);
  void PaintTooSmall();
  void PlaceCursor(const CursorState& cursor);
  void TakeResize();
  static std::string Capability(const char* name);  // a terminfo string, "" when none
  // terminal_input.cc
  void OpenInput();  // the decoder and the thread's wake-up pipe
  void StartInput(Keyboard& keyboard);
  void StopInput();
  void InputLoop();
  void Hand(std::vector<KeyEvent>& events);  // to the keyboard, in order

  int fd_;
  UniqueFd owned_;  // fd_ when Open opened it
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
  std::unique_ptr<KeyDecoder> decoder_;
  std::function<void()> onRefused_;
  std::thread input_;
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;
};

}  // namespace dov
