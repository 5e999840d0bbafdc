#include "platform/host/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/term_keys.h"
#include "platform/pc/cp437.h"

// Last: ncurses and terminfo define many short macros.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace dov {
namespace {

constexpr int kEndSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                               SIGABRT, SIGBUS,  SIGFPE, SIGILL};
constexpr int kEndSignalCount = sizeof(kEndSignals) / sizeof(kEndSignals[0]);
constexpr std::string_view kShapeDefault = "\x1b[0 q";
constexpr std::size_t kSignalStackSize = 64 * 1024;

// What signal handlers need to give the terminal back. Handlers can reach
// nothing but a process-wide object, so this is the one such slot; it is
// filled by Start and emptied by Restore.
struct SignalSlot {
  volatile std::sig_atomic_t armed = 0;
  volatile std::sig_atomic_t resized = 0;
  int fd = -1;
  termios modes{};
  char reset[512] = {};
  std::size_t resetLength = 0;
  bool caught[kEndSignalCount] = {};
  struct sigaction previous[kEndSignalCount] = {};
  struct sigaction previousWinch = {};
  struct sigaction previousTstp = {};
  Terminal* active = nullptr;
  bool atExitRegistered = false;
};
SignalSlot gSlot;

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

extern "C" void OnEndSignal(int sig) {
  int savedErrno = errno;
  if (gSlot.armed) {
    gSlot.armed = 0;
    if (gSlot.resetLength > 0) {
      ssize_t ignored = write(gSlot.fd, gSlot.reset, gSlot.resetLength);
      (void)ignored;
    }
    tcsetattr(gSlot.fd, TCSANOW, &gSlot.modes);
  }
  for (int i = 0; i < kEndSignalCount; ++i) {
    if (kEndSignals[i] == sig) sigaction(sig, &gSlot.previous[i], nullptr);
  }
  // Blocked while this handler runs: delivered, with the handler given
  // back, as soon as it returns.
  raise(sig);
  errno = savedErrno;
}

extern "C" void OnResize(int) { gSlot.resized = 1; }

extern "C" void RestoreAtExit() {
  if (gSlot.active) gSlot.active->Restore();
}

void CatchSignals() {
  struct sigaction act {};
  act.sa_handler = OnEndSignal;
  act.sa_flags = SA_ONSTACK;  // a stack overflow still gives the terminal back
  sigemptyset(&act.sa_mask);
  for (int i = 0; i < kEndSignalCount; ++i) {
    sigaction(kEndSignals[i], nullptr, &gSlot.previous[i]);
    // A signal ignored at start (nohup) stays ignored.
    gSlot.caught[i] = gSlot.previous[i].sa_handler != SIG_IGN;
    if (gSlot.caught[i]) sigaction(kEndSignals[i], &act, nullptr);
  }
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  winch.sa_flags = SA_RESTART;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, &gSlot.previousWinch);
  sigaction(SIGTSTP, nullptr, &gSlot.previousTstp);
}

void ReleaseSignals() {
  for (int i = 0; i < kEndSignalCount; ++i) {
    if (gSlot.caught[i]) sigaction(kEndSignals[i], &gSlot.previous[i], nullptr);
    gSlot.caught[i] = false;
  }
  sigaction(SIGWINCH, &gSlot.previousWinch, nullptr);
  // ncurses sets up its own stop handler; it must not outlive the screen.
  sigaction(SIGTSTP, &gSlot.previousTstp, nullptr);
}

// A terminfo string, padding ("$<5>") removed; empty when the terminal lacks it.
std::string Capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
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

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string* whyNot) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (whyNot)
      *whyNot = std::string("no terminal to run in (/dev/tty: ") + std::strerror(errno) + ")";
    return nullptr;
  }
  auto terminal = OpenFd(fd, whyNot);
  if (!terminal) {
    close(fd);
    return nullptr;
  }
  terminal->ownsFd_ = true;
  return terminal;
}

std::unique_ptr<Terminal> Terminal::OpenFd(int fd, std::string* whyNot) {
  auto fail = [&](std::string why) {
    if (whyNot) *whyNot = std::move(why);
    return std::unique_ptr<Terminal>();
  };
  if (!isatty(fd)) return fail("no terminal to run in");
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return fail("TERM is not set");
  int status = 0;
  TERMINAL* current = cur_term;
  if (setupterm(const_cast<char*>(type), fd, &status) != OK) {
    set_curterm(current);
    if (status == 0) return fail(std::string("the terminal type \"") + type + "\" is not known");
    return fail("the terminal database cannot be found");
  }
  bool canPlace = !Capability("cup").empty();
  del_curterm(cur_term);
  set_curterm(current);
  if (!canPlace) {
    return fail(std::string("the terminal type \"") + type + "\" cannot place its cursor");
  }
  return std::unique_ptr<Terminal>(new Terminal(fd, false));
}

Terminal::Terminal(int fd, bool ownsFd) : fd_(fd), ownsFd_(ownsFd) {}

Terminal::~Terminal() {
  Restore();
  if (ownsFd_) close(fd_);
}

void Terminal::Start(Keyboard& keyboard) {
  if (started_) throw std::logic_error("the terminal is already started");
  if (gSlot.active) throw std::logic_error("another terminal is started");
  if (tcgetattr(fd_, &savedModes_) != 0) {
    throw std::runtime_error(std::string("cannot read the terminal's modes: ") +
                             std::strerror(errno));
  }
  savedLocale_ = std::setlocale(LC_CTYPE, nullptr);
  if (savedLocale_ == "C" || savedLocale_ == "POSIX") std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  gSlot.fd = fd_;
  gSlot.modes = savedModes_;
  gSlot.resetLength = 0;
  gSlot.resized = 0;
  gSlot.armed = 1;
  // Before newterm, so that ncurses leaves these signals to us.
  CatchSignals();
  stack_t oldStack{};
  if (sigaltstack(nullptr, &oldStack) == 0 && (oldStack.ss_flags & SS_DISABLE)) {
    signalStack_ = std::make_unique<char[]>(kSignalStackSize);
    stack_t stack{};
    stack.ss_sp = signalStack_.get();
    stack.ss_size = kSignalStackSize;
    if (sigaltstack(&stack, nullptr) != 0) signalStack_.reset();
  }

  out_ = fdopen(fcntl(fd_, F_DUPFD_CLOEXEC, 0), "w");
  in_ = fdopen(fcntl(fd_, F_DUPFD_CLOEXEC, 0), "r");
  if (out_ && in_) screen_ = newterm(nullptr, out_, in_);
  if (!screen_) {
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
    out_ = in_ = nullptr;
    gSlot.armed = 0;
    ReleaseSignals();
    DropSignalStack();
    std::setlocale(LC_CTYPE, savedLocale_.c_str());
    throw std::runtime_error("cannot start the terminal screen");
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

  const char* type = std::getenv("TERM");
  cursorShapes_ = !Capability("Ss").empty() || (type && std::strncmp(type, "xterm", 5) == 0);
  std::string reset = Capability("sgr0") + Capability("cnorm");
  if (cursorShapes_) reset += kShapeDefault;
  reset += Capability("rmcup");
  if (reset.size() <= sizeof gSlot.reset) {
    std::memcpy(gSlot.reset, reset.data(), reset.size());
    gSlot.resetLength = reset.size();
  }
  getmaxyx(stdscr, rows_, cols_);

  filter_ = CsiFilter(utf8_);
  keys_ =
      termkey_new_abstract(type ? type : "xterm",
                           (utf8_ ? TERMKEY_FLAG_UTF8 : TERMKEY_FLAG_RAW) | TERMKEY_FLAG_CONVERTKP);
  int wake[2];
  if (keys_ && pipe2(wake, O_CLOEXEC) == 0) {
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
  }
  started_ = true;
  gSlot.active = this;
  if (!gSlot.atExitRegistered) {
    gSlot.atExitRegistered = true;
    std::atexit(RestoreAtExit);
  }
  if (!keys_ || wakeRead_ < 0) {
    Restore();
    throw std::runtime_error("cannot start reading the keyboard");
  }
  keyboard_ = &keyboard;
  input_ = std::thread(&Terminal::InputLoop, this);
}

void Terminal::DropSignalStack() {
  if (!signalStack_) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  signalStack_.reset();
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

bool Terminal::NeedsShow() const { return started_ && !restored_ && gSlot.resized != 0; }

void Terminal::TakeResize() {
  gSlot.resized = 0;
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
  bool resize = gSlot.resized != 0;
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

void Terminal::Restore() {
  if (!started_ || restored_) return;
  restored_ = true;
  if (input_.joinable()) {
    WriteAll(wakeWrite_, "x");
    input_.join();
  }
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
  wakeRead_ = wakeWrite_ = -1;
  if (keys_) termkey_destroy(keys_);
  keys_ = nullptr;

  if (shownShape_ >= 0) {
    std::fflush(out_);
    WriteAll(fd_, kShapeDefault);
  }
  curs_set(1);
  endwin();
  tcsetattr(fd_, TCSADRAIN, &savedModes_);
  delscreen(screen_);
  screen_ = nullptr;
  std::fclose(out_);
  std::fclose(in_);
  out_ = in_ = nullptr;

  gSlot.armed = 0;
  ReleaseSignals();
  DropSignalStack();
  gSlot.active = nullptr;
  std::setlocale(LC_CTYPE, savedLocale_.c_str());
}

void Terminal::Deliver(const TermKeyKey& key) {
  bool refused = false;
  if (auto pc = PcKeyOf(key, &refused)) {
    keyboard_->Press(*pc);
  } else if (refused && onRefused_) {
    onRefused_();
  }
}

// Hands bytes that passed the filter to the decoder and delivers the keys
// they complete.
void Terminal::PushKeys(const std::string& safe) {
  TermKeyKey key;
  std::size_t done = 0;
  while (done < safe.size()) {
    std::size_t taken = termkey_push_bytes(keys_, safe.data() + done, safe.size() - done);
    if (taken == static_cast<std::size_t>(-1)) break;
    done += taken;
    while (termkey_getkey(keys_, &key) == TERMKEY_RES_KEY) Deliver(key);
    if (taken == 0) {
      // A full buffer that holds no whole key: take it as it stands.
      while (termkey_getkey_force(keys_, &key) == TERMKEY_RES_KEY) Deliver(key);
      if (termkey_get_buffer_remaining(keys_) == 0) break;
    }
  }
}

void Terminal::InputLoop() {
  // Signals are for the main thread; only faults of this thread stay here.
  sigset_t mask;
  sigfillset(&mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&mask, sig);
  pthread_sigmask(SIG_BLOCK, &mask, nullptr);

  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  int timeout = -1;
  char bytes[256];
  TermKeyKey key;
  for (;;) {
    int ready = poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) return;
    if (ready == 0) {
      // The rest of an escape sequence did not come: the bytes are keys as
      // they stand (a lone Esc).
      PushKeys(filter_.Flush());
      while (termkey_getkey_force(keys_, &key) == TERMKEY_RES_KEY) Deliver(key);
      timeout = -1;
      continue;
    }
    if (fds[0].revents & POLLIN) {
      ssize_t got = read(fd_, bytes, sizeof bytes);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) break;  // the terminal is gone
      PushKeys(filter_.Feed(std::string_view(bytes, static_cast<std::size_t>(got))));
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      break;
    }
    TermKeyResult result;
    while ((result = termkey_getkey(keys_, &key)) == TERMKEY_RES_KEY) Deliver(key);
    timeout = result == TERMKEY_RES_AGAIN || filter_.holding() ? termkey_get_waittime(keys_) : -1;
  }
  // No key can come any more: waits for one fail instead of hanging.
  PushKeys(filter_.Flush());
  while (termkey_getkey_force(keys_, &key) == TERMKEY_RES_KEY) Deliver(key);
  keyboard_->Close();
}

}  // namespace dov
