// Where the command interpreter's output lines go: the screen at the cursor,
// or a file (the target of > or >>), each line then ended by CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/pod_array.h"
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
  // Writes out what it holds (the drive's free space is read next, and is
  // to count the output so far).
  virtual void Settle() {}
};

class ScreenLineSink : public LineSink {
 public:
  explicit ScreenLineSink(Screen& screen) : screen_(screen) {}
  void Line(std::string_view text) override { screen_.WriteLine(text); }

 private:
  Screen& screen_;
};

// Lines into an open plain file from the append point (position 0 of an
// empty file for >): as they come, through a 256 KiB buffer; or, held, all
// of them kept in memory the caller owns (what it held before is replaced,
// its room used again) and written only by Settle and Finish, in writes of
// 1 MiB, the bytes staying there afterwards for the caller. Either way
// the file ends with the same bytes. Finish writes what is left and, when
// the new bytes end before the old end of the file (a byte 26 with more
// bytes behind it was written over), a byte 26 after them (held: kept in
// memory too). A write failure is raised as a DosError and kept: nothing
// more is written after it, and error() tells that the file does not hold
// the whole output.
class FileLineSink : public LineSink {
 public:
  FileLineSink(HostFile& file, AppendPoint at, PodArray<char>* held = nullptr);
  void Line(std::string_view text) override;
  void WriteLines(std::string_view lines) override;
  void Settle() override;
  void Finish();
  // The first write failure, if any.
  const std::optional<DosError>& error() const { return error_; }

 private:
  void Flush();
  void WriteHeld();
  void Write(const char* bytes, std::size_t size);

  HostFile& file_;
  AppendPoint at_;
  std::int64_t offset_;
  PodArray<char> own_;      // the buffer of lines written as they come
  PodArray<char>& buffer_;  // own_, or the held lines
  bool held_;
  std::size_t heldWritten_ = 0;  // of the held lines, the bytes in the file
  std::optional<DosError> error_;
};

}  // namespace dov
