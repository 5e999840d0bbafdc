// What index.dat holds, read line by line exactly as the run's description
// load reads it (the file services' line reader), with the bytes the
// reading leaves out counted beside the records: the survey that the check
// reports and that compaction rewrites from.
#pragma once

#include <cstdint>
#include <string>

#include "base/pod_array.h"
#include "index/description_file.h"
#include "index/entry_table.h"
#include "platform/dos/dos_files.h"

namespace dov {

struct DescriptionSurvey {
  DescriptionRecords records;          // the lines, as the run's merge takes them
  PodArray<std::uint8_t> lastOfKey;    // lastOfKey[n]: no later record has record n's key
  std::int64_t fileBytes = 0;          // the file's length
  std::int64_t wholeRecords = 0;       // 68 characters and CR LF: 70 bytes
  std::int64_t otherLines = 0;         // every other line
  std::int64_t tornTailBytes = 0;      // bytes of a last line that no line end closes
  std::int64_t nulsDropped = 0;        // bytes 0 left out of the lines
  std::int64_t endMarkAt = -1;         // offset of the byte 26 that ends the file; -1: none
  std::int64_t bytesAfterEndMark = 0;  // bytes after it, never read
  std::int64_t superseded = 0;         // records followed by a later one with their key
  std::uint64_t links = 1;             // the file's hard links
  std::string dosPath;                 // C:\KESTRUM\USERS\INDEX.DAT

  // Every byte is read as the run reads it, and none is lost: no torn
  // tail, no byte 0, nothing after a byte 26.
  bool ReadWhole() const {
    return tornTailBytes == 0 && nulsDropped == 0 && bytesAfterEndMark == 0;
  }
};

// Reads index.dat in the current directory (53 when it is missing; every
// failure as the run's load raises it).
void SurveyDescriptions(DosFiles& files, const Drive& drive, DescriptionSurvey& survey);

// The records whose key is the key of no entry with a text.
std::int64_t UnmatchedRecords(const DescriptionSurvey& survey, const EntryTable& entries);

}  // namespace dov
