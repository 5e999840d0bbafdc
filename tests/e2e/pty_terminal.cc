/*
 * Runs a program on a pseudo-terminal and keeps an emulated screen of what it prints. Start opens
 * the terminal and forks; after that nothing moves by itself, since output is read only while Pump
 * runs, called by Send and the waiting methods. Pump hands bytes to Feed, which expands repeats
 * and passes them to libvterm, whose callbacks update the cursor, bell and alternate screen
 * fields. Cells and text are then read from the emulator with rows and columns counted from 1.
 * Once the program is reaped, exited_ and waitStatus_ hold how it ended.
 */
#include "e2e/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "e2e/rep_expander.h"

extern char** environ;

namespace dov::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// xterm's default palette for colours 0 to 15, in ANSI order.
constexpr std::uint8_t kXtermPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0xcd, 0x00, 0x00}, {0x00, 0xcd, 0x00}, {0xcd, 0xcd, 0x00},
    {0x00, 0x00, 0xee}, {0xcd, 0x00, 0xcd}, {0x00, 0xcd, 0xcd}, {0xe5, 0xe5, 0xe5},
    {0x7f, 0x7f, 0x7f}, {0xff, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0xff, 0xff, 0x00},
    {0x5c, 0x5c, 0xff}, {0xff, 0x00, 0xff}, {0x00, 0xff, 0xff}, {0xff, 0xff, 0xff},
};

// ANSI colour index 0-15 to PC colour number: ANSI has red and blue swapped
// (and yellow/brown with cyan) against the PC's order.
constexpr int kPcOfAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Reads errno, so the tested call must be the last one made before it.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Encodes by range: U+2592 falls in the three-byte case and becomes E2 96 92.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

TtyModes ModesOf(const termios& t) {
  return TtyModes{t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_cc[VMIN], t.c_cc[VTIME]};
}

// The default test comes first because a default colour in libvterm also carries an index or RGB
// value, which would otherwise be taken for a colour the program chose.
int ColorOf(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
    return kDefaultColor;
  if (VTERM_COLOR_IS_INDEXED(&c)) return PcColorOfIndex(c.indexed.idx);
  return PcColorOfRgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

}  // namespace

// Only an exact palette match counts, with no nearest colour. Red cd 00 00 is ANSI 1 and gives PC
// colour 4.
int PcColorOfRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  for (int i = 0; i < 16; ++i) {
    if (kXtermPalette[i][0] == r && kXtermPalette[i][1] == g && kXtermPalette[i][2] == b)
      return kPcOfAnsi[i];
  }
  return kOtherColor;
}

int PcColorOfIndex(int index) {
  if (index >= 0 && index < 16) return kPcOfAnsi[index];
  if (index >= 16 && index < 232) {
    // The 6x6x6 cube: index 196 gives n = 180, so levels 5, 0, 0, which is ff 00 00, ANSI 9 and PC
    // colour 12. Cube colours missing from the palette become kOtherColor.
    static constexpr std::uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    int n = index - 16;
    return PcColorOfRgb(kLevels[n / 36], kLevels[(n / 6) % 6], kLevels[n % 6]);
  }
  if (index >= 232 && index < 256) {
    // The grey ramp runs from 8 to 238 in steps of 10. None of these equals a palette grey, so the
    // whole ramp comes out as kOtherColor.
    auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return PcColorOfRgb(v, v, v);
  }
  return kOtherColor;
}

std::string Describe(const TtyModes& m) {
  std::ostringstream s;
  s << std::hex << "iflag=" << m.iflag << " oflag=" << m.oflag << " cflag=" << m.cflag
    << " lflag=" << m.lflag << std::dec << " VMIN=" << int(m.vmin) << " VTIME=" << int(m.vtime)
    << ((m.lflag & ICANON) ? " ICANON" : " -ICANON") << ((m.lflag & ECHO) ? " ECHO" : " -ECHO")
    << ((m.lflag & ISIG) ? " ISIG" : " -ISIG") << ((m.oflag & OPOST) ? " OPOST" : " -OPOST")
    << ((m.iflag & ICRNL) ? " ICRNL" : " -ICRNL");
  return s.str();
}

// Owns the libvterm terminal. The screen and state belong to vt and go with it in vterm_free, so
// they are not freed on their own.
struct PtyTerminal::Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  // libvterm keeps a pointer to this table, so it must live as long as vt.
  VTermScreenCallbacks callbacks{};
  RepExpander rep;
  ~Emulator() {
    if (vt) vterm_free(vt);
  }
};

PtyTerminal::PtyTerminal(Options options)
    : options_(std::move(options)),
      rows_(options_.rows),
      cols_(options_.cols),
      emu_(std::make_unique<Emulator>()) {
  emu_->vt = vterm_new(rows_, cols_);
  vterm_set_utf8(emu_->vt, 1);
  emu_->state = vterm_obtain_state(emu_->vt);
  emu_->screen = vterm_obtain_screen(emu_->vt);
  // xterm shows bold text in colours 0-7 in the bright colours.
  vterm_state_set_bold_highbright(emu_->state, 1);
  vterm_screen_enable_altscreen(emu_->screen, 1);
  // The callbacks are C function pointers and cannot capture; the object arrives through user. It
  // must therefore stay at the same address while the emulator lives.
  emu_->callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* user) -> int {
    auto* self = static_cast<PtyTerminal*>(user);
    switch (prop) {
      case VTERM_PROP_ALTSCREEN:
        self->altScreen_ = val->boolean;
        // Stays set after the program leaves the alternate screen, so a test can still tell that
        // it was used.
        if (val->boolean) self->everAltScreen_ = true;
        break;
      case VTERM_PROP_CURSORVISIBLE:
        self->cursorVisible_ = val->boolean;
        break;
      case VTERM_PROP_CURSORSHAPE:
        self->cursorShape_ = val->number;
        break;
      default:
        break;
    }
    return 1;
  };
  emu_->callbacks.bell = [](void* user) -> int {
    ++static_cast<PtyTerminal*>(user)->bells_;
    return 1;
  };
  vterm_screen_set_callbacks(emu_->screen, &emu_->callbacks, this);
  // Follows the callbacks so that the properties the reset sets reach the fields too.
  vterm_screen_reset(emu_->screen, 1);
  // Answers to the program's queries go back as typed input.
  vterm_output_set_callback(
      emu_->vt,
      [](const char* s, size_t len, void* user) {
        auto* self = static_cast<PtyTerminal*>(user);
        if (self->master_ >= 0 && !self->exited_) {
          ssize_t ignored = write(self->master_, s, len);
          (void)ignored;
        }
      },
      this);
  // What a shell left on the screen before the program started.
  std::string before = options_.prompt + "\r\n";
  // Goes straight to the emulator and not through Feed, so the prompt is on the screen but not in
  // output_.
  vterm_input_write(emu_->vt, before.data(), before.size());
}

PtyTerminal::~PtyTerminal() {
  // After the program has been reaped its process number may belong to another process, hence the
  // test of exited_. The waitpid leaves no zombie behind.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (stderrPipe_ >= 0) close(stderrPipe_);
}

void PtyTerminal::Start(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::invalid_argument("no program");
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  Check(openpty(&master_, &slave_, nullptr, nullptr, &ws) == 0, "openpty");
  // The program must not inherit these two descriptors. The copies login_tty makes as 0, 1 and 2
  // do not carry the flag and survive the exec.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  termios t{};
  Check(tcgetattr(slave_, &t) == 0, "tcgetattr");
  // Taken before the program runs, as the state to compare modesNow with afterwards.
  before_ = ModesOf(t);

  int errPipe[2] = {-1, -1};
  if (options_.stderrToPipe) Check(pipe2(errPipe, O_CLOEXEC) == 0, "pipe2");

  // Everything the child needs is made before the fork.
  std::vector<std::string> env;
  // Drops the terminal, size and locale settings of whoever runs the tests, so that the fixed
  // values below decide.
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    if (v.starts_with("TERM=") || v.starts_with("LANG=") || v.starts_with("LC_") ||
        v.starts_with("COLUMNS=") || v.starts_with("LINES=") || v.starts_with("LANGUAGE="))
      continue;
    env.emplace_back(v);
  }
  env.emplace_back("TERM=xterm-256color");
  env.emplace_back("LANG=C.UTF-8");
  for (const auto& e : options_.extraEnv) {
    // A setting given replaces the one of the same name.
    std::string name = e.substr(0, e.find('=') + 1);
    // The name includes its equals sign: TERM=vt100 removes TERM=xterm-256color but not a TERMINFO
    // entry.
    std::erase_if(env, [&](const std::string& v) { return v.starts_with(name); });
    env.push_back(e);
  }
  std::vector<char*> envp, args;
  // These pointers lead into the strings of env, which must not change from here to the execve.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (auto& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);
  std::string cwd = options_.cwd.string();

  pid_ = fork();
  Check(pid_ >= 0, "fork");
  if (pid_ == 0) {
    // The child: async-signal-safe calls only.
    close(master_);
    // Starts a new session with the slave as controlling terminal and as descriptors 0, 1 and 2.
    // The dup2 for error output has to come after it, or it would be overwritten.
    if (login_tty(slave_) != 0) _exit(126);
    if (errPipe[1] >= 0) dup2(errPipe[1], 2);
    // An ignored signal stays ignored across execve, so the default is put back.
    signal(SIGPIPE, SIG_DFL);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // Does no PATH search, and a relative program path is resolved after the chdir. Status 127
    // means the exec failed, 126 that the setup before it did.
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // While this copy of the write end is open, the pipe never reports its end. slave_ does stay
  // open here, since modesNow reads the modes through it.
  if (errPipe[1] >= 0) close(errPipe[1]);
  stderrPipe_ = errPipe[0];
  // Non-blocking, so that Pump can read until nothing is left and Send can turn to reading when
  // the terminal takes no more.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (stderrPipe_ >= 0) fcntl(stderrPipe_, F_SETFL, fcntl(stderrPipe_, F_GETFL) | O_NONBLOCK);
  lastOutput_ = Clock::now();
}

void PtyTerminal::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // The input queue is full, perhaps because the program is itself stuck writing. Reading
        // its output lets both sides go on.
        Pump(10);
        continue;
      }
      throw std::runtime_error(std::string("write to the terminal: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtyTerminal::Type(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    Send(utf8.substr(i, len));
    i += len;
  }
}

void PtyTerminal::Feed(const char* data, std::size_t size) {
  // output_ keeps the bytes as the program sent them; only the emulator gets the expanded form.
  output_.append(data, size);
  std::string shown = emu_->rep.Push(std::string_view(data, size));
  vterm_input_write(emu_->vt, shown.data(), shown.size());
  vterm_screen_flush_damage(emu_->screen);
  lastOutput_ = Clock::now();
}

void PtyTerminal::DrainStderr() {
  if (stderrPipe_ < 0) return;
  char buf[4096];
  for (;;) {
    ssize_t n = read(stderrPipe_, buf, sizeof buf);
    if (n > 0) {
      stderr_.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    // Zero is the end of the pipe, and -1 in stderrPipe_ keeps later polls off it. An error such
    // as EAGAIN leaves it open for the next call.
    if (n == 0) {
      close(stderrPipe_);
      stderrPipe_ = -1;
    }
    return;
  }
}

// Waits up to timeoutMs for the first terminal output, then takes whatever else is ready without
// waiting. The result counts terminal bytes only, not error output.
std::size_t PtyTerminal::Pump(int timeoutMs) {
  if (master_ < 0) {
    // The terminal is closed: only the end of the program can come.
    if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
    Reap(false);
    return 0;
  }
  std::size_t total = 0;
  char buf[65536];
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {stderrPipe_, POLLIN, 0}};
    int n = poll(fds, stderrPipe_ >= 0 ? 2 : 1, total == 0 ? timeoutMs : 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Emptied along the way, because a full pipe would block the program.
    if (stderrPipe_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) DrainStderr();
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;  // only error output came
    ssize_t r = read(master_, buf, sizeof buf);
    if (r > 0) {
      Feed(buf, static_cast<std::size_t>(r));
      total += static_cast<std::size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    break;  // EAGAIN, or EIO once nothing holds the terminal any more
  }
  // The program can write between the last read and this check, so exited_ does not mean that all
  // output has been read. Settle and WaitExit pump again for that reason.
  Reap(false);
  return total;
}

void PtyTerminal::Reap(bool block) {
  if (pid_ <= 0 || exited_) return;
  int status = 0;
  // Without block, waitpid returns 0 while the program runs and nothing changes.
  pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r == pid_) {
    exited_ = true;
    waitStatus_ = status;
  }
}

// Returns true once no output has come for the quiet time or the program has ended, false at the
// deadline. With quiet at 100 ms and output 30 ms ago, the next wait is 70 ms.
bool PtyTerminal::Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  const auto start = Clock::now();
  const auto deadline = start + timeout;
  for (;;) {
    auto now = Clock::now();
    if (now >= deadline) return false;
    // Quiet counts from the call at the earliest: output that a key sent
    // just before is still to come.
    auto sinceOutput = now - std::max(lastOutput_, start);
    if (sinceOutput >= quiet) return true;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(quiet - sinceOutput).count();
    // A remainder under a millisecond is cut to 0, which would make the loop spin; it waits at
    // least 1.
    std::size_t got = Pump(static_cast<int>(std::max<long long>(wait, 1)));
    if (got == 0 && exited_) {
      Pump(0);
      DrainStderr();
      return true;
    }
  }
}

bool PtyTerminal::WaitUntil(const std::function<bool(const PtyTerminal&)>& condition,
                            std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so even a timeout of zero checks the screen once.
    if (condition(*this)) return true;
    if (Clock::now() >= deadline) return false;
    std::size_t got = Pump(20);
    if (got == 0 && exited_) return condition(*this);
  }
}

// On a timeout it returns false and leaves the program running.
bool PtyTerminal::WaitExit(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!exited_) {
    if (Clock::now() >= deadline) return false;
    Pump(20);
  }
  // The rest of the output, and of the error output.
  while (Pump(30) > 0) {
  }
  if (stderrPipe_ >= 0) {
    // A process the program left behind may hold the pipe open, so the wait for its end stops
    // after 200 ms of silence.
    pollfd p{stderrPipe_, POLLIN, 0};
    while (stderrPipe_ >= 0 && poll(&p, 1, 200) > 0) DrainStderr();
  }
  return true;
}

// A position off the screen yields a default TermCell, not an error.
TermCell PtyTerminal::Cell(int row, int col) const {
  VTermScreenCell c{};
  TermCell out;
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return out;
  vterm_screen_get_cell(emu_->screen, VTermPos{row - 1, col - 1}, &c);
  // A cell never written holds 0 and reads as a space, as it looks on the screen.
  out.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  out.width = c.width;
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  out.fg = ColorOf(c.fg, true);
  out.bg = ColorOf(c.bg, false);
  // libvterm reports reverse video as an attribute and leaves the colours alone; swapping gives
  // them as seen.
  if (c.attrs.reverse) std::swap(out.fg, out.bg);
  return out;
}

std::u32string PtyTerminal::RowText(int row) const {
  std::u32string s;
  // One character per column, so index 0 of the text is column 1.
  for (int col = 1; col <= cols_; ++col) s.push_back(Cell(row, col).ch);
  return s;
}

std::string PtyTerminal::RowUtf8(int row) const {
  std::string s;
  for (char32_t c : RowText(row)) AppendUtf8(s, c);
  return s;
}

std::string PtyTerminal::ScreenDump() const {
  std::string s;
  for (int row = 1; row <= rows_; ++row) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d|", row);
    s += label;
    s += RowUtf8(row);
    s += "|\n";
  }
  TermCursor c = cursor();
  s += "cursor " + std::to_string(c.row) + "," + std::to_string(c.col) +
       (c.visible ? " visible" : " hidden") + (altScreen_ ? ", alternate screen" : "") + "\n";
  return s;
}

// Searches row by row; text that wraps onto the next row is not found.
bool PtyTerminal::Contains(std::u32string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (RowText(row).find(text) != std::u32string::npos) return true;
  }
  return false;
}

TermCursor PtyTerminal::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(emu_->state, &pos);
  // libvterm counts from 0. Visibility comes from the property callback, as the position does not
  // include it.
  return TermCursor{pos.row + 1, pos.col + 1, cursorVisible_};
}

void PtyTerminal::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(emu_->vt, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The kernel tells the foreground process group of the new size with SIGWINCH.
  Check(ioctl(master_, TIOCSWINSZ, &ws) == 0, "TIOCSWINSZ");
}

void PtyTerminal::Signal(int sig) {
  if (pid_ > 0 && !exited_) kill(pid_, sig);
}

// Closing the master hangs up the program's terminal, which sends SIGHUP to the session leader.
// With master_ at -1, Pump only waits and reaps.
void PtyTerminal::Hangup() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

// Gives -1 while the program runs and also when a signal ended it; termSignal tells these two
// apart.
int PtyTerminal::exitStatus() const {
  if (!exited_ || !WIFEXITED(waitStatus_)) return -1;
  return WEXITSTATUS(waitStatus_);
}

int PtyTerminal::termSignal() const {
  if (!exited_ || !WIFSIGNALED(waitStatus_)) return 0;
  return WTERMSIG(waitStatus_);
}

TtyModes PtyTerminal::modesNow() const {
  termios t{};
  if (tcgetattr(slave_, &t) != 0) throw std::runtime_error("tcgetattr failed");
  return ModesOf(t);
}

std::filesystem::path ProgramBinary() {
  const char* other = std::getenv("DOVRALIN_E2E_BINARY");
  // An empty variable counts as unset.
  return other && *other ? std::filesystem::path(other) : std::filesystem::path(DOVRALIN_BINARY);
}

}  // namespace dov::e2e
