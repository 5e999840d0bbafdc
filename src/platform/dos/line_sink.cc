#include "platform/dos/line_sink.h"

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
    const char* data = buffer_.data() + done;
    const std::size_t size = buffer_.size() - done;
    std::size_t n = 0;
    const int e = seekable_ ? file_.WriteAt(data, size, offset_, n) : file_.Write(data, size, n);
    if (e != 0 || n == 0) {
      buffer_.clear();
      RaiseHostError(e != 0 ? e : ENOSPC);
    }
    done += n;
    offset_ += static_cast<std::int64_t>(n);
  }
  buffer_.clear();
}

void FileLineSink::Finish() {
  const std::int64_t end = offset_ + static_cast<std::int64_t>(buffer_.size());
  if (end > at_.position && end < at_.size) buffer_.push_back(26);
  Flush();
}

}  // namespace dov
