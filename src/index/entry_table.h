// The entry table: the texts that the listing parser cuts from the listing,
// and the descriptions that the description file and the editor give them.
// Slot 0 is never used; entryCount is the first free entry.
//
// The descriptions are a sparse column: only entries that have one take
// room, so the 501 description slots of the PC program grow to any entry
// number (the editor may describe an entry past 500; it keeps its
// description like any other).
#pragma once

#include <cstdint>

#include "index/text_column.h"

namespace dov {

struct EntryTable {
  TextColumn entryText;
  SparseTextColumn description;
  std::int64_t entryCount = 0;  // the first free entry
};

}  // namespace dov
