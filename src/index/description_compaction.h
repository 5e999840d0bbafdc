// Compaction of index.dat: the file rewritten with only the last record of
// every key, in their order, so that any list of entries merges exactly the
// descriptions it merged from the old file. The old file is replaced in one
// step or not at all.
#pragma once

#include <cstdint>
#include <string>

#include "index/steps.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"

namespace dov {

struct Compaction {
  std::int64_t records = 0;        // records of the old file
  std::int64_t kept = 0;           // records of the new one
  std::int64_t oldBytes = 0;       // the old file's length
  std::int64_t newBytes = 0;       // the new file's length
  bool rewritten = false;          // false: nothing to change, the file is left alone
  std::int64_t tornTailBytes = 0;  // more than 0: refused, the file is left alone
  std::int64_t unreadBytes = 0;    // bytes after a byte 26 that ended the file, not kept
  std::int64_t nulsDropped = 0;    // bytes 0, not kept
  std::string dosPath;             // C:\KESTRUM\USERS\INDEX.DAT
};

// Compacts index.dat in the current directory, under an exclusive lock of
// it (so a record being appended goes either into the old file before it is
// read or into the new one). Refused when its last line has no line end (a
// torn tail: nothing is written), and with error 75 when it has a second
// hard link; 53 when it is missing. Every failure leaves the old file as it
// was and removes the new one. The records are read with the load's steps.
Compaction CompactDescriptions(DosFiles& files, const Drive& drive, Steps& steps);

}  // namespace dov
