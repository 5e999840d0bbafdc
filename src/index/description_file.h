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
#include <string_view>

#include "index/entry_table.h"
#include "index/steps.h"
#include "index/text_column.h"
#include "platform/dos/dos_files.h"

namespace dov {

// The lines of index.dat, in file order from slot 1.
struct DescriptionRecords {
  TextColumn records;
  std::int64_t recordCount = 0;
};

// Reads every record of index.dat (in the current directory) into records,
// then gives each entry of entries the description of the last record with
// its key.
void LoadDescriptions(DosFiles& files, DescriptionRecords& records, EntryTable& entries,
                      Steps& steps);

// Appends one record and CR LF to index.dat, creating it when it is missing.
void AppendDescriptionRecord(DosFiles& files, std::string_view recordText);

}  // namespace dov
