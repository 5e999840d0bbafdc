// The DOS file services on the program's one file channel: at most one file
// is open at a time. Names are DOS paths resolved on the drive. Every host
// failure is raised as a DosError with the PC's error number.
//
// Text lines are read by the PC's rules: a CR ends a line and a LF right
// after it belongs to the line end; a LF that does not follow such a CR stays
// in the text, and so does a CR right after such LFs; byte 0 is dropped; the
// first byte 26 ends the file; the last line needs no line end; a line of
// 32767 characters or more is error 5. Files are read in large blocks.
//
// Opening a file while another is open closes the other one. Appending over
// a byte 26 that has further bytes after it writes a byte 26 right after the
// new bytes when old ones remain behind them, so they stay unread; the file
// is never shortened. A symbolic link is never opened (error 75).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/pc/text.h"

namespace dov {

class DosFiles {
 public:
  explicit DosFiles(Drive& drive);
  ~DosFiles();

  // --- text input ---
  void OpenInput(std::string_view name);  // 53, 76, 75, 70, ...
  // True when no byte is left or the next byte is 26.
  bool AtEnd();
  Text ReadLine();
  // The same into a text that is kept from line to line (its room is reused).
  void ReadLine(Text& line);
  // What reading the input file has met so far.
  struct InputTally {
    std::int64_t bytesTaken = 0;   // bytes of the file read, NULs and line ends included
    std::int64_t nulsDropped = 0;  // bytes 0 left out of the lines
    bool lineEnded = false;        // the last line read ended at a CR, not at the file's end
    bool endMark = false;          // a byte 26 has ended the file
  };
  InputTally inputTally() const;

  // --- text output ---
  // Created, or replaced whole: an existing file with a second hard link is
  // refused (75) rather than cut.
  void OpenOutput(std::string_view name);
  // Opens for appending, creating a missing file with length 0; an existing
  // file with a second hard link is refused (75). The write position is the
  // first byte 26 among the last 128 bytes, else the end.
  void OpenAppend(std::string_view name);
  void WriteLine(std::string_view text);  // the text and CR LF

  // Appends one record (its text and CR LF) as one write at the append
  // position (a file with a second hard link is refused as by OpenAppend),
  // after a line end when the line there has text that the reader does not
  // take as ended (no CR after it: a LF alone ends no line),
  // under an exclusive lock of the file, and flushes it to the disk before
  // returning. Opens and closes the file itself. When the name has been
  // given to another file while the lock was awaited (a file rewritten
  // beside it and renamed over it), the record goes to that one.
  void AppendRecord(std::string_view name, std::string_view text);

  // --- bytes by position ---
  // Opens a file of 1-byte records, creating an empty one when it is missing.
  void OpenRandom(std::string_view name);
  std::int64_t Length() const;
  // Bytes r to r + size - 1 (counted from 1) into out, read straight from
  // the file; a byte past the end of the file reads as 0.
  void ReadBytes(std::int64_t r, char* out, std::size_t size);

  void Delete(std::string_view name);  // 53 when missing, 75 when refused
  void Close();                        // closes the channel's file, if any

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Drive& drive_;
};

}  // namespace dov
