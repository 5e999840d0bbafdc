// Painting the PC's screen on the terminal, main thread only.
//
// Show paints the 80x25 screen model at the top left of the terminal with
// ncurses, in code page 437 glyphs (ASCII stand-ins without UTF-8), so that
// no byte of screen content ever reaches the terminal as a control code.
// Colours: with 16 colours the PC palette maps to the terminal's (PC 1 blue
// is ANSI 4, PC 4 red is ANSI 1, ...); with 8 a bright foreground is bold;
// without colours bold, reverse (light grey backgrounds) and blink. A cursor
// whose scan lines start at 0 to 3 is a block, any other an underline
// (DECSCUSR, sent where the terminal has it: terminfo "Ss" or an xterm-like
// TERM). A terminal smaller than 80x25 shows only a message until it is
// large enough, each of its sentences wrapped to the width. Keys are taken
// all the while, so F10 does what it always does. A resize (SIGWINCH) is
// taken up at the next Show, which repaints everything.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/terminal.h"
#include "platform/pc/cp437.h"

// Last: ncurses and terminfo define many short macros.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace dov {
namespace {

constexpr std::string_view kShapeDefault = "\x1b[0 q";
constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";

// The message of a terminal smaller than the screen, its two sentences each
// wrapped at blanks to the terminal's width (a word longer than a line is
// cut).
std::vector<std::string> TooSmallLines(int rows, int cols) {
  const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
  const std::string sentences[] = {
      "dovralin needs a terminal of at least 80x25; this one is " + size + ".",
      "Make it larger, or press F10 to leave (while a description is typed: F10, then Enter)."};
  const std::size_t width = static_cast<std::size_t>(std::max(cols, 1));
  std::vector<std::string> message;
  for (const std::string& sentence : sentences) {
    std::string line;
    std::size_t at = 0;
    while (at < sentence.size()) {
      std::size_t end = sentence.find(' ', at);
      if (end == std::string::npos) end = sentence.size();
      std::string word = sentence.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        message.push_back(line);
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += word;
      while (line.size() > width) {
        message.push_back(line.substr(0, width));
        line.erase(0, width);
      }
    }
    if (!line.empty()) message.push_back(line);
  }
  return message;
}

// PC colour number to the terminal's: the PC counts blue, green, red; ANSI
// red, green, blue.
short AnsiColor(int pc) {
  static constexpr short kLow[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return static_cast<short>((pc >= 8 ? 8 : 0) + kLow[pc & 7]);
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

UniqueFd Duplicate(int fd) {
  UniqueFd copy(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy) {
    throw std::runtime_error(std::string("cannot start the terminal screen: ") +
                             std::strerror(errno));
  }
  return copy;
}

}  // namespace

// Every descriptor the screen keeps is opened before ncurses starts, so that
// too few of them is a failure here, with its reason, and never one of
// ncurses in the middle of its start. The database is read through one
// more, for a moment.
std::string Terminal::Capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {  // padding, "$<5>"
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string Terminal::StartScreen() {
  UniqueFd outFd = Duplicate(fd_);
  UniqueFd inFd = Duplicate(fd_);
  Duplicate(fd_);  // the database's, closed again at once
  out_ = fdopen(outFd.get(), "w");
  if (out_) outFd.release();
  in_ = fdopen(inFd.get(), "r");
  if (in_) inFd.release();
  if (out_ && in_) screen_ = newterm(nullptr, out_, in_);
  if (!screen_) {
    const int error = errno;
    EndScreen();
    throw std::runtime_error(error ? std::string("cannot start the terminal screen: ") +
                                         std::strerror(error)
                                   : std::string("cannot start the terminal screen"));
  }
  set_term(screen_);
  raw();
  noecho();
  nonl();
  typeahead(-1);
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  SetUpColors();
  getmaxyx(stdscr, rows_, cols_);
  std::fflush(out_);
  WriteAll(fd_, kPasteOn);

  const char* type = std::getenv("TERM");
  cursorShapes_ = !Capability("Ss").empty() || (type && std::strncmp(type, "xterm", 5) == 0);
  std::string reset = Capability("sgr0") + Capability("cnorm");
  if (cursorShapes_) reset += kShapeDefault;
  reset += kPasteOff;
  reset += Capability("rmcup");
  return reset;
}

void Terminal::EndScreen() {
  if (screen_) {
    std::fflush(out_);
    if (shownShape_ >= 0) WriteAll(fd_, kShapeDefault);
    WriteAll(fd_, kPasteOff);
    curs_set(1);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
  }
  if (out_) std::fclose(out_);
  if (in_) std::fclose(in_);
  out_ = in_ = nullptr;
}

void Terminal::SetUpColors() {
  colors_ = ColorMode::kNone;
  if (!has_colors() || start_color() != OK) return;
  int pairs = 0;
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    colors_ = ColorMode::kSixteen;
    pairs = 128;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    colors_ = ColorMode::kEight;
    pairs = 64;
  } else {
    return;
  }
  // Pair p is foreground p / 8 on background p % 8; pair 0, the one
  // init_pair cannot set, is made black on black this way.
  assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  for (int p = 1; p < pairs; ++p) {
    init_pair(static_cast<short>(p), AnsiColor(p / 8), AnsiColor(p % 8));
  }
}

bool Terminal::NeedsShow() const { return started_ && !restored_ && ResizePending(); }

void Terminal::TakeResize() {
  TakeResizeSignal();
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  getmaxyx(stdscr, rows_, cols_);
  fullRepaint_ = true;
  tooSmallShown_ = false;
}

void Terminal::Show(const Screen& screen) {
  if (!started_ || restored_) return;
  bool resize = ResizePending();
  if (!resize && !fullRepaint_ && screen.version() == shownVersion_) return;
  if (resize) TakeResize();
  shownVersion_ = screen.version();
  if (rows_ < Screen::kRows || cols_ < Screen::kCols) {
    if (!tooSmallShown_) PaintTooSmall();
    return;
  }
  Paint(screen);
}

void Terminal::PaintTooSmall() {
  werase(stdscr);
  attr_t attr = colors_ == ColorMode::kNone ? A_NORMAL : COLOR_PAIR(7 * 8);
  wattrset(stdscr, static_cast<int>(attr));
  const std::vector<std::string> message = TooSmallLines(rows_, cols_);
  for (int row = 0; row < rows_ && row < static_cast<int>(message.size()); ++row) {
    mvwaddnstr(stdscr, row, 0, message[row].data(), static_cast<int>(message[row].size()));
  }
  wattrset(stdscr, A_NORMAL);
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  curs_set(0);
  shownVisible_ = 0;
  tooSmallShown_ = true;
  fullRepaint_ = true;
}

void Terminal::Paint(const Screen& screen) {
  bool all = fullRepaint_;
  if (all) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      const Cell& cell = screen.At(row, col);
      Cell& was = shown_[(row - 1) * Screen::kCols + (col - 1)];
      if (!all && cell == was) continue;
      was = cell;
      int fg = cell.fg & 15;
      int bg = cell.bg & 7;
      attr_t attr = A_NORMAL;
      short pair = 0;
      switch (colors_) {
        case ColorMode::kSixteen:
          pair = static_cast<short>(fg * 8 + bg);
          break;
        case ColorMode::kEight:
          pair = static_cast<short>((fg & 7) * 8 + bg);
          if (fg >= 8) attr |= A_BOLD;
          break;
        case ColorMode::kNone:
          if (fg >= 8) attr |= A_BOLD;
          if (bg == 7 || (bg != 0 && (fg & 7) == 0)) attr |= A_REVERSE;
          break;
      }
      if (cell.blink) attr |= A_BLINK;
      wchar_t glyph[2] = {
          utf8_ ? static_cast<wchar_t>(Cp437ToUnicode(cell.code))
                : static_cast<wchar_t>(static_cast<unsigned char>(Cp437AsciiStandIn(cell.code))),
          0};
      cchar_t cc;
      setcchar(&cc, glyph, attr, pair, nullptr);
      // The bottom right cell of a 25-row terminal reports an error because
      // the cursor cannot move past it; the cell is written all the same.
      mvwadd_wch(stdscr, row - 1, col - 1, &cc);
    }
  }
  PlaceCursor(screen.cursor());
  fullRepaint_ = false;
  tooSmallShown_ = false;
}

void Terminal::PlaceCursor(const CursorState& cursor) {
  int row = std::clamp(cursor.row, 1, Screen::kRows);
  int col = std::clamp(cursor.col, 1, Screen::kCols);
  wmove(stdscr, row - 1, col - 1);
  wnoutrefresh(stdscr);
  doupdate();
  int visible = cursor.visible ? 1 : 0;
  if (visible != shownVisible_) {
    curs_set(visible);
    shownVisible_ = visible;
  }
  if (visible && cursorShapes_) {
    int shape = cursor.startLine <= 3 ? 2 : 4;
    if (shape != shownShape_) {
      std::fflush(out_);
      WriteAll(fd_, shape == 2 ? "\x1b[2 q" : "\x1b[4 q");
      shownShape_ = shape;
    }
  }
}

void Terminal::Bell() {
  if (started_ && !restored_) beep();
}

}  // namespace dov
