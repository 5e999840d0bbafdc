// A program run in a pseudo-terminal whose output drives an emulated
// terminal screen (libvterm), as a user would see it in an xterm.
//
// The terminal starts with a line of text and the cursor below it, as a shell
// would leave it, so a test can tell whether the program gave the screen back
// as it found it. Keys are sent as xterm sends them. Colours are read back as
// the PC's 16 colour numbers: an indexed terminal colour 0 to 15 by the ANSI
// order, anything else by the RGB value of xterm's default palette; the
// terminal's default colours are kDefaultColor.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace dov::e2e {

// Keys as xterm sends them (normal cursor-key mode).
namespace key {
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kPgDn = "\x1b[6~";
inline constexpr std::string_view kPgUp = "\x1b[5~";
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kF10 = "\x1b[21~";
inline constexpr std::string_view kShiftF10 = "\x1b[21;2~";
inline constexpr std::string_view kCtrlF10 = "\x1b[21;5~";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kCtrlL = "\x0c";
}  // namespace key

inline constexpr int kDefaultColor = -1;  // the terminal's default colour
inline constexpr int kOtherColor = -2;    // a colour outside the PC palette

struct TermCell {
  char32_t ch = U' ';      // an empty cell reads as a blank
  int fg = kDefaultColor;  // PC colour number 0-15, or one of the two above
  int bg = kDefaultColor;
  bool bold = false;
  bool blink = false;
  int width = 1;
};

struct TermCursor {
  int row = 1;  // 1-based
  int col = 1;
  bool visible = true;
};

// The PC colour number of an RGB value of xterm's default 16-colour palette,
// or kOtherColor.
int PcColorOfRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// The PC colour number of an xterm colour index (0-255), or kOtherColor.
int PcColorOfIndex(int index);

// The termios flags that raw mode changes.
struct TtyModes {
  tcflag_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
  cc_t vmin = 0, vtime = 0;
  bool operator==(const TtyModes&) const = default;
};
std::string Describe(const TtyModes& modes);
inline void PrintTo(const TtyModes& modes, std::ostream* os) { *os << Describe(modes); }

class PtyTerminal {
 public:
  struct Options {
    int rows = 25;
    int cols = 80;
    std::filesystem::path cwd;          // where the program starts
    bool stderrToPipe = true;           // else stderr is the terminal too
    std::string prompt = "$ dovralin";  // shown before the run
    std::vector<std::string> extraEnv;  // NAME=value, replacing what is set
  };

  explicit PtyTerminal(Options options);
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Starts argv[0] (a path) with the arguments.
  void Start(const std::vector<std::string>& argv);

  // Sends bytes as typed keys.
  void Send(std::string_view bytes);
  // Sends UTF-8 text one character at a time.
  void Type(std::string_view utf8);

  // Reads output until there has been none for `quiet` (counted from the
  // call or the last output, whichever is later), or `timeout` passed
  // (false), or the program ended and its output is read (true).
  bool Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(150),
              std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Reads output until the condition holds on the screen (checked after
  // every read), or the timeout.
  bool WaitUntil(const std::function<bool(const PtyTerminal&)>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Waits for the program to end and reads the rest of its output.
  bool WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Reads what is there, waiting at most timeoutMs for the first bytes.
  // Returns the number of bytes read.
  std::size_t Pump(int timeoutMs);

  // The screen, 1-based.
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  TermCell Cell(int row, int col) const;
  std::u32string RowText(int row) const;  // every cell's glyph
  std::string RowUtf8(int row) const;
  std::string ScreenDump() const;  // all rows, for failure messages
  bool Contains(std::u32string_view text) const;
  TermCursor cursor() const;
  bool altScreen() const { return altScreen_; }
  bool everAltScreen() const { return everAltScreen_; }
  int cursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*, 0 unset
  int bells() const { return bells_; }

  // The terminal window changes size: TIOCSWINSZ (the kernel sends SIGWINCH
  // to the program) and the emulated screen follows.
  void Resize(int rows, int cols);
  void Signal(int sig);
  // Closes the terminal: the program gets a hang-up.
  void Hangup();

  bool exited() const { return exited_; }
  // The exit status, or -1 when the program was ended by a signal.
  int exitStatus() const;
  int termSignal() const;  // 0 when it exited normally
  pid_t pid() const { return pid_; }
  std::string stderrText() const { return stderr_; }

  // The terminal modes at the start and now (also after the program ended).
  TtyModes modesBefore() const { return before_; }
  TtyModes modesNow() const;

  // Everything the program wrote to the terminal, and when the last of it
  // came.
  const std::string& output() const { return output_; }
  std::size_t outputBytes() const { return output_.size(); }
  std::chrono::steady_clock::time_point lastOutput() const { return lastOutput_; }

 private:
  struct Emulator;
  void Feed(const char* data, std::size_t size);
  void Reap(bool block);
  void DrainStderr();

  Options options_;
  int rows_, cols_;
  int master_ = -1;
  int slave_ = -1;  // kept open so that the modes can be read after the run
  int stderrPipe_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int waitStatus_ = 0;
  TtyModes before_{};
  std::string output_;
  std::string stderr_;
  std::chrono::steady_clock::time_point lastOutput_{};
  std::unique_ptr<Emulator> emu_;
  bool altScreen_ = false;
  bool everAltScreen_ = false;
  bool cursorVisible_ = true;
  int cursorShape_ = 0;
  int bells_ = 0;
};

// The binary under test: the one built with the tests, or the one that
// DOVRALIN_E2E_BINARY names (an installed or otherwise built program).
std::filesystem::path ProgramBinary();

}  // namespace dov::e2e
