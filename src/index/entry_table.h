// The entry table: the texts that the listing parser cuts from the listing,
// and the descriptions that the description file and the editor give them.
// Slot 0 is never used; entryCount is the first free entry.
#pragma once

#include <cstdint>

#include "index/text_table.h"

namespace dov {

struct EntryTable {
  TextTable entryText{1002};
  TextTable description{501};
  std::int64_t entryCount = 0;  // the first free entry
};

}  // namespace dov
