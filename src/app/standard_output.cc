/*
 * Text goes to the file descriptor when standard output is no terminal, otherwise onto the PC
 * screen, which is then presented. The constructor settles this once. Redirected also looks at
 * standard input, so it can be true while text still goes to the screen.
 */
#include "app/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace dov {

ProcessStandardOutput::ProcessStandardOutput(Console& console)
    : console_(console),
      redirected_(!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)),
      toScreen_(isatty(STDOUT_FILENO)) {}

bool ProcessStandardOutput::Write(std::string_view bytes) {
  if (!toScreen_) {
    if (failed_) return false;
    while (!bytes.empty()) {
      ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        return false;
      }
      // A write may take only part of the bytes; the loop sends the rest.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Character by character, as the PC wrote it: a text that does not fit
  // the row simply wraps.
  Screen& screen = console_.screen();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r') {
      // Skips the LF of a pair, so "\r\n" ends one line, not two.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      screen.WriteLine("");
    } else if (c == '\n') {
      screen.WriteLine("");
    } else {
      screen.WriteText(std::string_view(&bytes[i], 1));
    }
  }
  console_.Present();
  return true;
}

void ProcessStandardOutput::Pause() {
  console_.Present();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

}  // namespace dov
