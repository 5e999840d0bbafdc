// Where the command interpreter's output lines go: the screen at the cursor,
// or a file (the target of > or >>), each line then ended by CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/file_ops.h"
#include "platform/dos/file_system.h"
#include "platform/pc/dos_error.h"
#include "platform/pc/screen.h"

namespace dov {

class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Line(std::string_view text) = 0;
  // Several lines at once, each followed by CR LF in lines (and no other CR
  // or LF among them); the same as a Line for each.
  virtual void WriteLines(std::string_view lines);
};

class ScreenLineSink : public LineSink {
 public:
  explicit ScreenLineSink(Screen& screen) : screen_(screen) {}
  void Line(std::string_view text) override { screen_.WriteLine(text); }

 private:
  Screen& screen_;
};

// Lines into an open plain file from the append point (position 0 of an
// empty file for >), through a 256 KiB buffer. Finish writes what is left
// and, when the new bytes end before the old end of the file (a byte 26 with
// more bytes behind it was written over), a byte 26 after them. A write
// failure is raised as a DosError and kept: nothing more is written after
// it, and error() tells that the file does not hold the whole output.
class FileLineSink : public LineSink {
 public:
  FileLineSink(HostFile& file, AppendPoint at)
      : file_(file), at_(std::move(at)), offset_(at_.position) {}
  void Line(std::string_view text) override;
  void WriteLines(std::string_view lines) override;
  void Finish();
  // The first write failure, if any.
  const std::optional<DosError>& error() const { return error_; }

 private:
  void Flush();
  void Write(const char* bytes, std::size_t size);

  HostFile& file_;
  AppendPoint at_;
  std::int64_t offset_;
  std::string buffer_;
  std::optional<DosError> error_;
};

}  // namespace dov
