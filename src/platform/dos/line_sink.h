// Where the command interpreter's output lines go: the screen at the cursor,
// or a file (the target of > or >>), each line then ended by CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/file_ops.h"
#include "platform/pc/screen.h"

namespace dov {

class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Line(std::string_view text) = 0;
};

class ScreenLineSink : public LineSink {
 public:
  explicit ScreenLineSink(Screen& screen) : screen_(screen) {}
  void Line(std::string_view text) override { screen_.WriteLine(text); }

 private:
  Screen& screen_;
};

// Lines into an open file (or pipe) at its file position, which the caller
// has put at the append point (position 0 of an empty file for >), through a
// 256 KiB buffer. Finish writes what is left and,
// when the new bytes end before the old end of the file (a byte 26 with more
// bytes behind it was written over), a byte 26 after them. Write failures
// are raised as DosErrors.
class FileLineSink : public LineSink {
 public:
  FileLineSink(int fd, AppendPoint at) : fd_(fd), at_(std::move(at)), offset_(at_.position) {}
  void Line(std::string_view text) override;
  void Finish();

 private:
  void Flush();

  int fd_;
  AppendPoint at_;
  std::int64_t offset_;
  std::string buffer_;
};

}  // namespace dov
