#include "platform/dos/line_sink.h"

#include <cerrno>

namespace dov {

namespace {
constexpr std::size_t kBufferSize = 256 * 1024;
}

void FileLineSink::Line(std::string_view text) {
  if (error_) throw *error_;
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
    const int e = file_.WriteAt(data, size, offset_, n);
    if (e != 0 || n == 0) {
      // A plain file that takes no byte more is full.
      buffer_.clear();
      error_ = ErrorFromErrno(e != 0 ? e : ENOSPC);
      throw *error_;
    }
    done += n;
    offset_ += static_cast<std::int64_t>(n);
  }
  buffer_.clear();
}

void FileLineSink::Finish() {
  if (error_) return;
  const std::int64_t end = offset_ + static_cast<std::int64_t>(buffer_.size());
  if (end > at_.position && end < at_.size) buffer_.push_back(26);
  Flush();
}

}  // namespace dov
