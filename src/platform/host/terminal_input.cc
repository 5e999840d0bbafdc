// The keyboard thread: it owns terminal input. It waits on the terminal,
// feeds what it reads (and each quiet spell the decoder waits for) to the
// KeyDecoder, and hands the keys of each read to the Keyboard together, so
// that keys typed at once are one burst; a paste goes in as a paste. It
// never calls ncurses. When the terminal goes away (end of input, an input
// error) it calls Keyboard::Close and ends.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/host/terminal.h"

namespace dov {

void Terminal::OpenInput() {
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot start reading the keyboard: ") +
                             std::strerror(errno));
  }
  wakeRead_.reset(wake[0]);
  wakeWrite_.reset(wake[1]);
  decoder_ = std::make_unique<KeyDecoder>(std::getenv("TERM"), utf8_);
  if (!decoder_->ok()) {
    const int error = errno;
    throw std::runtime_error(error ? std::string("cannot start reading the keyboard: ") +
                                         std::strerror(error)
                                   : std::string("cannot start reading the keyboard"));
  }
}

void Terminal::StartInput(Keyboard& keyboard) {
  keyboard_ = &keyboard;
  input_ = std::thread(&Terminal::InputLoop, this);
}

void Terminal::StopInput() {
  if (input_.joinable()) {
    const char wake = 'x';
    while (write(wakeWrite_.get(), &wake, 1) < 0 && errno == EINTR) {
    }
    input_.join();
  }
  wakeRead_.reset();
  wakeWrite_.reset();
  decoder_.reset();
}

void Terminal::Hand(std::vector<KeyEvent>& events) {
  std::vector<PcKey> keys;
  for (KeyEvent& event : events) {
    switch (event.kind) {
      case KeyEvent::Kind::kKey:
        keys.push_back(event.key);
        break;
      case KeyEvent::Kind::kRefused:
        if (onRefused_) onRefused_();
        break;
      case KeyEvent::Kind::kPaste:
        keyboard_->Press(keys);
        keys.clear();
        keyboard_->Paste(event.paste, event.cut);
        break;
    }
  }
  keyboard_->Press(keys);
  events.clear();
}

void Terminal::InputLoop() {
  // Signals are for the main thread; only faults of this thread stay here.
  sigset_t mask;
  sigfillset(&mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&mask, sig);
  pthread_sigmask(SIG_BLOCK, &mask, nullptr);

  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
  char bytes[4096];
  std::vector<KeyEvent> events;
  for (;;) {
    const int ready = poll(fds, 2, decoder_->quietMs());
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) return;
    if (ready == 0) {
      decoder_->Quiet(events);
    } else if (fds[0].revents & POLLIN) {
      const ssize_t got = read(fd_, bytes, sizeof bytes);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) break;  // the terminal is gone
      decoder_->Read(std::string_view(bytes, static_cast<std::size_t>(got)), events);
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      break;
    }
    Hand(events);
  }
  // No key can come any more: waits for one fail instead of hanging.
  decoder_->End(events);
  Hand(events);
  keyboard_->Close();
}

}  // namespace dov
