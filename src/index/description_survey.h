// What index.dat holds, read line by line exactly as the run's description
// load reads it (the same record reader), with the bytes the reading leaves
// out counted beside the records: the survey that the check reports and
// that compaction rewrites from.
#pragma once

#include <cstdint>

#include "index/description_file.h"
#include "index/entry_table.h"
#include "index/last_record_index.h"
#include "platform/dos/dos_files.h"

namespace dov {

struct DescriptionSurvey : RecordTally {
  DescriptionRecords records;          // the lines, as the run's merge takes them
  LastRecordIndex lastRecord{0};       // the last record of every key
  std::int64_t fileBytes = 0;          // the file's length
  std::int64_t bytesAfterEndMark = 0;  // bytes after the byte 26 that ends the file, never read
  std::int64_t superseded = 0;         // records followed by a later one with their key
  std::uint64_t links = 1;             // the file's hard links

  // No later record has record n's key.
  bool LastOfKey(std::int64_t n) const;
  // Every byte is read as the run reads it, and none is lost: no torn
  // tail, no byte 0, nothing after a byte 26.
  bool ReadWhole() const {
    return tornTailBytes == 0 && nulsDropped == 0 && bytesAfterEndMark == 0;
  }
};

// Reads index.dat in the current directory with the load's steps (53 when
// it is missing; every failure as the run's load raises it).
void SurveyDescriptions(DosFiles& files, const Drive& drive, Steps& steps,
                        DescriptionSurvey& survey);

// The records whose key is the key of no entry with a text.
std::int64_t UnmatchedRecords(const DescriptionSurvey& survey, const EntryTable& entries);

}  // namespace dov
