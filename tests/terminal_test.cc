// The terminal front end on a pseudo-terminal: the tty modes come back on
// every way out, keys typed reach the keyboard, the screen goes out as code
// page 437 glyphs in the PC's colours.
#include "platform/host/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/pc/key_traps.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "support/keyboard_peer.h"

namespace dov {
namespace {

using namespace std::chrono_literals;

// Sets an environment variable for as long as the object lives, or unsets it when value is null.
// The name is kept as a pointer, so it must outlive the object; the callers pass literals.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied at once, since the text getenv points to may change with the setenv below.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // A variable that was unset is unset again, not left as an empty string.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Compares the flag words and control characters one by one, so a failure names the setting that
// was not put back.
void ExpectSameModes(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  for (int i = 0; i < NCCS; ++i) EXPECT_EQ(a.c_cc[i], b.c_cc[i]) << "c_cc[" << i << "]";
}

// Reads everything the program writes to the terminal.
std::string ReadAvailable(int master) {
  std::string out;
  char buf[4096];
  while (true) {
    pollfd p{master, POLLIN, 0};
    // The zero timeout makes this take what is there now and never wait for more. A hangup without
    // data ends the loop too.
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// The test holds both ends of a pseudo-terminal: Terminal runs on the slave, and the test types
// and reads at the master. A thread drains the master into output_, which mutex_ guards.
class TerminalTest : public ::testing::Test {
 protected:
  void OpenPty(int rows) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    // A pty buffers only so much, so without a steady reader a large screen could block the
    // terminal's writes. The 10 ms poll lets the thread notice stop_ soon.
    drain_ = std::thread([this] {
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
          std::string got = ReadAvailable(master_);
          std::lock_guard lock(mutex_);
          output_ += got;
        }
      }
    });
  }

  void TearDown() override {
    // The order matters: the terminal goes first, while its output is still drained and slave_ is
    // open; then the thread is joined, and only then are the descriptors it polls closed.
    terminal_.reset();
    stop_ = true;
    if (drain_.joinable()) drain_.join();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  void StartTerminal() {
    std::string whyNot;
    terminal_ = Terminal::OpenFd(slave_, &whyNot);
    ASSERT_TRUE(terminal_) << whyNot;
    // Set before Start, so that no key can be refused before there is something to count it.
    terminal_->SetOnRefused([this] { ++refusals_; });
    terminal_->Start(keyboard_);
  }

  // True once the terminal has received text (after from, when given).
  bool WaitForOutput(const std::string& text, std::size_t* from = nullptr) {
    // The sleep stands in the loop's step, after the body has released the lock, so the drain
    // thread can add output meanwhile. The 30 seconds are spent only on failure.
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(5ms)) {
      std::lock_guard lock(mutex_);
      auto at = output_.find(text, from ? *from : 0);
      if (at != std::string::npos) {
        // Moving past the match makes the next call with the same from look only at later output,
        // which checks the order.
        if (from) *from = at + text.size();
        return true;
      }
    }
    return false;
  }

  std::optional<PcKey> NextKey() {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(5ms)) {
      // WaitKey is called only once a key is there, so a lost key ends in nullopt and not in a
      // hang.
      if (testing::HasKey(keyboard_)) return keyboard_.WaitKey();
    }
    return std::nullopt;
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Declared first, so both variables are set before the other members exist and are put back
  // after those are gone.
  ScopedEnv term_{"TERM", "xterm-256color"};
  ScopedEnv locale_{"LC_ALL", "C.UTF-8"};
  int master_ = -1;
  int slave_ = -1;
  KeyTraps traps_;
  Keyboard keyboard_{traps_};
  std::unique_ptr<Terminal> terminal_;
  std::atomic<int> refusals_{0};
  std::thread drain_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
};

TEST_F(TerminalTest, RestoreGivesTheTtyModesBack) {
  OpenPty(25);
  termios before{};
  ASSERT_EQ(tcgetattr(slave_, &before), 0);
  StartTerminal();
  termios during{};
  ASSERT_EQ(tcgetattr(slave_, &during), 0);
  // No line buffering, no echo and no signals from keys, so that Ctrl-C can arrive as a key.
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_TRUE(terminal_->utf8());
  terminal_->Restore();
  // A second Restore must leave the modes as the first one put them.
  terminal_->Restore();
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  ExpectSameModes(before, after);
}

TEST_F(TerminalTest, TypedKeysReachTheKeyboard) {
  OpenPty(25);
  StartTerminal();
  // F2 (no trap armed: an ordinary key), x, e acute, a CJK character (no
  // code, no look-alike: refused), F10, Ctrl-C, a typed heart (code 3 as
  // well, but a glyph).
  Type("\x1bOQx\xc3\xa9\xe6\x97\xa5\x1b[21~\x03\xe2\x99\xa5");
  for (PcKey expected :
       {Extended(60), Ordinary('x'), Ordinary(130), Extended(68), Ordinary(3), Glyph(3)}) {
    auto key = NextKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, expected);
  }
  // The refused character was typed before F10, which has arrived by now, so the count is final.
  EXPECT_EQ(refusals_.load(), 1);
}

// A paste goes in as a paste: the keyboard's browser read drops it whole,
// its line read takes its keys.
TEST_F(TerminalTest, APasteReachesTheKeyboardAsAPaste) {
  OpenPty(25);
  StartTerminal();
  Type("a\x1b[200~b\r\nc\x1b[201~d");
  // PollKey does not wait for a key, so the test first waits until one has come in.
  for (auto end = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < end && !testing::HasKey(keyboard_);
       std::this_thread::sleep_for(5ms)) {
  }
  EXPECT_EQ(keyboard_.PollKey(), "a");
  // The CR LF inside the paste comes out as a single space, not as Enter.
  for (PcKey expected : {Ordinary('b'), Ordinary(' '), Ordinary('c'), Ordinary('d')}) {
    auto key = NextKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, expected);
  }
}

TEST_F(TerminalTest, ArmedTrapTakesTheKeyBeforeTheBuffer) {
  OpenPty(25);
  traps_.SetState(TrapKey::kF10, TrapState::kOn);
  StartTerminal();
  Type("\x1b[21;2~y");  // Shift-F10, then y
  // Had Shift-F10 gone into the buffer, it would come out here ahead of the y.
  auto key = NextKey();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, Ordinary('y'));
  EXPECT_TRUE(traps_.pending(TrapKey::kF10));
}

TEST_F(TerminalTest, ShowPaintsGlyphsInPcColoursWithTheCursorShape) {
  OpenPty(25);
  StartTerminal();
  Screen screen;
  screen.SetColors(14, 1);                   // yellow on blue
  screen.MoveCursor(2, 5, 1, 0, 7);          // a block cursor
  screen.WriteText("\xc9\xcd\xbb\x01\x07");  // frame corner, line, corner, smiley, bullet
  terminal_->Show(screen);
  // The colours are looked for anywhere in the output; from the glyphs on, each text must follow
  // the one before.
  std::size_t at = 0;
  // The PC and ANSI swap the red and blue bits: 14 is bright plus 6 (binary 110), which becomes 3
  // (011), hence 90 + 3. Likewise 1 becomes 4, hence 40 + 4.
  EXPECT_TRUE(WaitForOutput("\x1b[93m"));  // PC 14 is bright ANSI 3
  EXPECT_TRUE(WaitForOutput("\x1b[44m"));  // PC 1 blue is ANSI 4
  EXPECT_TRUE(WaitForOutput("╔═╗☺•", &at));
  // Sequence 2 asks for a steady block cursor; the 0 after Restore asks for the terminal's default
  // shape.
  EXPECT_TRUE(WaitForOutput("\x1b[2 q", &at));
  terminal_->Restore();
  EXPECT_TRUE(WaitForOutput("\x1b[0 q", &at));
}

TEST_F(TerminalTest, SmallTerminalShowsAMessageUntilResized) {
  OpenPty(24);
  StartTerminal();
  Screen screen;
  screen.WriteText("\xdb");
  terminal_->Show(screen);
  EXPECT_TRUE(WaitForOutput("dovralin needs a terminal of at least 80x25; this one is 80x24."));
  // The message answers the Show, so nothing is due again until the size changes.
  EXPECT_FALSE(terminal_->NeedsShow());

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  // Raised by hand, so the test does not depend on the pty being this process's controlling
  // terminal.
  raise(SIGWINCH);
  EXPECT_TRUE(terminal_->NeedsShow());
  terminal_->Show(screen);
  EXPECT_FALSE(terminal_->NeedsShow());
  EXPECT_TRUE(WaitForOutput("█"));
}

TEST_F(TerminalTest, OpenSaysWhyThereIsNoTerminal) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::string whyNot;
  EXPECT_FALSE(Terminal::OpenFd(pipeFds[0], &whyNot));
  EXPECT_EQ(whyNot, "no terminal to run in");
  close(pipeFds[0]);
  close(pipeFds[1]);

  // From here on the descriptor is a real terminal, so only TERM can be the reason.
  OpenPty(25);
  {
    ScopedEnv noTerm("TERM", nullptr);
    EXPECT_FALSE(Terminal::OpenFd(slave_, &whyNot));
    EXPECT_EQ(whyNot, "TERM is not set");
  }
  {
    ScopedEnv unknown("TERM", "no-such-terminal-type");
    EXPECT_FALSE(Terminal::OpenFd(slave_, &whyNot));
    EXPECT_EQ(whyNot, "the terminal type \"no-such-terminal-type\" is not known");
  }
}

// Each way out of a process with the terminal started: exit() without
// Restore, and the signals that end a process.
class TerminalWayOutTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminalWayOutTest, TtyModesAndScreenComeBack) {
  ScopedEnv term("TERM", "xterm-256color");
  int way = GetParam();  // 0: exit(), else the signal
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports trouble through _exit with its own codes, which skips exit handlers and the
  // test framework it inherited.
  if (child == 0) {
    rlimit noCore{0, 0};
    // The crash signals below are meant to happen and should leave no core files.
    setrlimit(RLIMIT_CORE, &noCore);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 2);
    std::string whyNot;
    auto terminal = Terminal::OpenFd(slave, &whyNot);
    if (!terminal) _exit(10);
    KeyTraps traps;
    Keyboard keyboard(traps);
    terminal->Start(keyboard);
    Screen screen;
    terminal->Show(screen);
    // std::exit does not destroy local objects, so the terminal's destructor does not run here and
    // the restoring has to come from elsewhere.
    if (way == 0) std::exit(0);
    raise(way);
    _exit(11);
  }

  std::string output;
  int status = 0;
  // The output is read while the child runs, since a full pty would block it before it could end.
  while (waitpid(child, &status, WNOHANG) == 0) {
    output += ReadAvailable(master);
    std::this_thread::sleep_for(2ms);
  }
  // Takes what came between the last read and the child's end; the parent's own slave descriptor
  // keeps the pty alive for this and for tcgetattr.
  output += ReadAvailable(master);

  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  ExpectSameModes(before, after);
  // Searched from the last switch to the alternate screen, so that leaving it and showing the
  // cursor must come afterwards.
  auto entered = output.rfind("\x1b[?1049h");
  ASSERT_NE(entered, std::string::npos);
  EXPECT_NE(output.find("\x1b[?1049l", entered), std::string::npos) << "alternate screen left";
  EXPECT_NE(output.find("\x1b[?25h", entered), std::string::npos) << "cursor shown";
  EXPECT_NE(output.find("\x1b[?2004l", output.find("\x1b[?2004h")), std::string::npos)
      << "bracketed paste off";
  if (way == 0) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  } else if (way == SIGTERM || way == SIGINT || way == SIGHUP) {
    // The process must die of the signal itself, not exit with a code after handling it, so that
    // its parent sees the true cause.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == way) << status;
  } else {
    // A crash signal ends the process (a sanitizer may end it with its report).
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  close(master);
  close(slave);
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalWayOutTest,
                         ::testing::Values(0, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT));

}  // namespace
}  // namespace dov
