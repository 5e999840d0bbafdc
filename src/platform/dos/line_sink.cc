#include "platform/dos/line_sink.h"

#include <algorithm>
#include <cerrno>

namespace dov {

namespace {
constexpr std::size_t kBufferSize = 256 * 1024;
// Held lines go into the file this many bytes a write: one write of tens of
// MiB was seen to take five to ten times as long now and then (ext4 on a
// virtual disk), pieces of 1 MiB never.
constexpr std::size_t kHeldPiece = 1 << 20;
}  // namespace

void LineSink::WriteLines(std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t end = lines.find("\r\n");
    if (end == std::string_view::npos) {
      Line(lines);
      return;
    }
    Line(lines.substr(0, end));
    lines.remove_prefix(end + 2);
  }
}

FileLineSink::FileLineSink(HostFile& file, AppendPoint at, PodArray<char>* held)
    : file_(file),
      at_(std::move(at)),
      offset_(at_.position),
      buffer_(held ? *held : own_),
      held_(held != nullptr) {
  buffer_.SetSize(0);
}

void FileLineSink::WriteLines(std::string_view lines) {
  if (error_) throw *error_;
  // The writes are the ones that Line would make: one as soon as a line end
  // brings the buffer to its size.
  while (!held_ && buffer_.size() + lines.size() >= kBufferSize) {
    const std::size_t need = kBufferSize - buffer_.size();
    const std::size_t crlf = lines.find("\r\n", need >= 2 ? need - 2 : 0);
    if (crlf == std::string_view::npos) break;  // no line end: not a whole line
    buffer_.append(lines.data(), crlf + 2);
    lines.remove_prefix(crlf + 2);
    Flush();
  }
  buffer_.append(lines.data(), lines.size());
}

void FileLineSink::Line(std::string_view text) {
  if (error_) throw *error_;
  buffer_.append(text.data(), text.size());
  buffer_.append("\r\n", 2);
  if (!held_ && buffer_.size() >= kBufferSize) Flush();
}

void FileLineSink::Flush() {
  const std::size_t size = buffer_.size();
  buffer_.SetSize(0);  // empty afterwards, also when the write fails; its room is used again
  Write(buffer_.data(), size);
}

void FileLineSink::Write(const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const char* data = bytes + done;
    const std::size_t left = size - done;
    std::size_t n = 0;
    const int e = file_.WriteAt(data, left, offset_, n);
    if (e != 0 || n == 0) {
      // A plain file that takes no byte more is full.
      error_ = ErrorFromErrno(e != 0 ? e : ENOSPC);
      throw *error_;
    }
    done += n;
    offset_ += static_cast<std::int64_t>(n);
  }
}

void FileLineSink::WriteHeld() {
  while (heldWritten_ < buffer_.size()) {
    const std::size_t n = std::min(kHeldPiece, buffer_.size() - heldWritten_);
    Write(buffer_.data() + heldWritten_, n);
    heldWritten_ += n;
  }
}

void FileLineSink::Settle() {
  if (error_) throw *error_;
  if (held_) WriteHeld();
}

void FileLineSink::Finish() {
  if (error_) return;
  const std::int64_t end =
      offset_ + static_cast<std::int64_t>(buffer_.size() - (held_ ? heldWritten_ : 0));
  if (end > at_.position && end < at_.size) buffer_.push_back(26);
  if (!held_) {
    Flush();
    return;
  }
  WriteHeld();
}

}  // namespace dov
