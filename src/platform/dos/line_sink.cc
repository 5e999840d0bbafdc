#include "platform/dos/line_sink.h"

#include <unistd.h>

#include <cerrno>

namespace dov {

namespace {
constexpr std::size_t kBufferSize = 256 * 1024;
}

void FileLineSink::Line(std::string_view text) {
  buffer_.append(text);
  buffer_.append("\r\n");
  if (buffer_.size() >= kBufferSize) Flush();
}

void FileLineSink::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : ENOSPC;
      buffer_.clear();
      RaiseHostError(e);
    }
    done += static_cast<std::size_t>(n);
    offset_ += n;
  }
  buffer_.clear();
}

void FileLineSink::Finish() {
  const std::int64_t end = offset_ + static_cast<std::int64_t>(buffer_.size());
  if (end > at_.position && end < at_.size) buffer_.push_back(26);
  Flush();
}

}  // namespace dov
