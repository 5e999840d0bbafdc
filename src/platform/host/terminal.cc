// Taking the terminal over and giving it back: the tty modes, the locale,
// bracketed paste, the signals that end a process.
//
// Restore puts the terminal back as it was: keyboard thread stopped, cursor
// shape reset to the terminal's default, cursor visible, bracketed paste
// off, ncurses ended (the terminal leaves the alternate screen), the tty
// modes saved at Start set again, the locale's character type as it was. It
// runs from Restore, the destructor, and at exit() (atexit). SIGINT,
// SIGTERM, SIGHUP, SIGQUIT and the crash signals SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE and SIGILL are caught while the terminal is started: the handler,
// with async-signal-safe calls only, sets the saved tty modes again and
// writes the reset strings StartScreen gave, then gives the signal back to
// the handler that was there before and raises it again, so that the
// process ends as the signal says on a sane terminal. A signal ignored at
// Start stays ignored. A process that ends with _exit or by SIGKILL leaves
// the terminal as it was at that moment ("reset" mends it). The main thread
// gets an alternate signal stack when it has none, so that a stack overflow
// still gives the terminal back.
#include "platform/host/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

// Last: ncurses and terminfo define many short macros.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace dov {
namespace {

constexpr int kEndSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                               SIGABRT, SIGBUS,  SIGFPE, SIGILL};
constexpr int kEndSignalCount = sizeof(kEndSignals) / sizeof(kEndSignals[0]);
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

// The reason of a failed call, for the one line the program ends with.
std::string Because(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// True when one more descriptor can be opened now (the terminal database
// is read through one), else false with errno set.
bool DescriptorFree(int fd) {
  UniqueFd probe(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  return static_cast<bool>(probe);
}

bool IsPlainLocale(const char* name) {
  return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string* whyNot) {
  UniqueFd fd(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    const int e = errno;
    if (whyNot) {
      // No controlling terminal is ENXIO; anything else (too few
      // descriptors, say) is a terminal that is there but cannot be opened.
      *whyNot = e == ENXIO || e == ENOENT || e == ENODEV
                    ? std::string("no terminal to run in (/dev/tty: ") + std::strerror(e) + ")"
                    : Because("cannot open the terminal /dev/tty", e);
    }
    return nullptr;
  }
  auto terminal = OpenFd(fd.get(), whyNot);
  if (terminal) terminal->owned_ = std::move(fd);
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
  // The database is read through a descriptor of its own: without one
  // free, setupterm would call any terminal type unknown.
  if (!DescriptorFree(fd)) return fail(Because("cannot read the terminal database", errno));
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
  return std::unique_ptr<Terminal>(new Terminal(fd));
}

Terminal::Terminal(int fd) : fd_(fd) {}

Terminal::~Terminal() { Restore(); }

void Terminal::Start(Keyboard& keyboard) {
  if (started_) throw std::logic_error("the terminal is already started");
  if (gSlot.active) throw std::logic_error("another terminal is started");
  if (tcgetattr(fd_, &savedModes_) != 0) {
    throw std::runtime_error(Because("cannot read the terminal's modes", errno));
  }
  started_ = true;
  TakeLocale();
  ArmSignals();
  try {
    OpenInput();
    const std::string reset = StartScreen();
    if (reset.size() <= sizeof gSlot.reset) {
      std::memcpy(gSlot.reset, reset.data(), reset.size());
      gSlot.resetLength = reset.size();
    }
    StartInput(keyboard);
  } catch (...) {
    Restore();
    throw;
  }
}

// A C or POSIX locale names no character set: the terminal is taken to send
// and show UTF-8, as language runtimes take it.
void Terminal::TakeLocale() {
  savedLocale_ = std::setlocale(LC_CTYPE, nullptr);
  if (IsPlainLocale(savedLocale_.c_str()) && IsPlainLocale(std::setlocale(LC_CTYPE, ""))) {
    for (const char* utf8 : {"C.UTF-8", "C.utf8", "UTF-8"}) {
      if (std::setlocale(LC_CTYPE, utf8)) break;
    }
  }
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

void Terminal::ArmSignals() {
  gSlot.fd = fd_;
  gSlot.modes = savedModes_;
  gSlot.resetLength = 0;
  gSlot.resized = 0;
  gSlot.armed = 1;
  gSlot.active = this;
  if (!gSlot.atExitRegistered) {
    gSlot.atExitRegistered = true;
    std::atexit(RestoreAtExit);
  }
  // Before newterm, so that ncurses leaves these signals to us.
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

  stack_t oldStack{};
  if (sigaltstack(nullptr, &oldStack) == 0 && (oldStack.ss_flags & SS_DISABLE)) {
    signalStack_ = std::make_unique<char[]>(kSignalStackSize);
    stack_t stack{};
    stack.ss_sp = signalStack_.get();
    stack.ss_size = kSignalStackSize;
    if (sigaltstack(&stack, nullptr) != 0) signalStack_.reset();
  }
}

void Terminal::DisarmSignals() {
  gSlot.armed = 0;
  for (int i = 0; i < kEndSignalCount; ++i) {
    if (gSlot.caught[i]) sigaction(kEndSignals[i], &gSlot.previous[i], nullptr);
    gSlot.caught[i] = false;
  }
  sigaction(SIGWINCH, &gSlot.previousWinch, nullptr);
  // ncurses sets up its own stop handler; it must not outlive the screen.
  sigaction(SIGTSTP, &gSlot.previousTstp, nullptr);
  if (signalStack_) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    signalStack_.reset();
  }
  gSlot.active = nullptr;
}

bool Terminal::ResizePending() { return gSlot.resized != 0; }
void Terminal::TakeResizeSignal() { gSlot.resized = 0; }

void Terminal::Restore() {
  if (!started_ || restored_) return;
  restored_ = true;
  StopInput();
  EndScreen();
  tcsetattr(fd_, TCSADRAIN, &savedModes_);
  DisarmSignals();
  std::setlocale(LC_CTYPE, savedLocale_.c_str());
}

}  // namespace dov
