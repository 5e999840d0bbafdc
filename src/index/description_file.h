// index.dat: the append-only file of description records. Each line's key
// is its first 12 characters, its description text its characters from the
// 15th on; the last record with an entry's key wins.
//
// Keys are compared padded with blanks to 12 characters on both sides (see
// index/description_key.h), so an entry shorter than 12 characters finds the
// record that the description editor wrote for it. Keys are otherwise
// compared byte for byte; a consequence of the padding is that two keys that
// differ only by trailing blanks are the same key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "index/entry_table.h"
#include "index/last_record_index.h"
#include "index/steps.h"
#include "index/text_column.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"

namespace dov {

// The file's name, in the users directory.
inline constexpr char kDescriptionFileName[] = "index.dat";

// Its full DOS path in the drive's current folder: C:\KESTRUM\USERS\INDEX.DAT.
std::string DescriptionFilePath(const Drive& drive);

// The lines of index.dat, in file order from slot 1.
struct DescriptionRecords {
  TextColumn records;
  std::int64_t recordCount = 0;
};

// What reading the records met besides their texts, from the file
// services' tally of the bytes they took.
struct RecordTally {
  std::int64_t wholeRecords = 0;   // 68 characters and CR LF: 70 bytes
  std::int64_t otherLines = 0;     // every other line
  std::int64_t tornTailBytes = 0;  // bytes of a last line with text that no CR ends
  std::int64_t nulsDropped = 0;    // bytes 0 left out of the lines
  std::int64_t endMarkAt = -1;     // offset of the byte 26 that ends the file; -1: none
};

// Reads every record of index.dat (in the current directory) into records,
// with the load's steps; with tally, it is filled in.
void ReadDescriptionRecords(DosFiles& files, DescriptionRecords& records, Steps& steps,
                            RecordTally* tally = nullptr);

// The last record of every key of records, a step boundary after each.
LastRecordIndex IndexLastRecords(const DescriptionRecords& records, Steps& steps);

// Reads every record of index.dat (in the current directory) into records,
// then gives each entry of entries the description of the last record with
// its key.
void LoadDescriptions(DosFiles& files, DescriptionRecords& records, EntryTable& entries,
                      Steps& steps);

// Appends one record and CR LF to index.dat, creating it when it is missing.
void AppendDescriptionRecord(DosFiles& files, std::string_view recordText);

}  // namespace dov
