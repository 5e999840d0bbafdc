// The entry table: the texts that the listing parser cuts from the listing,
// and the descriptions that the description file and the editor give them.
// Slot 0 is never used; entryCount is the first free entry. The parser also
// notes where each folder of the listing begins, so that every entry's
// folder is known.
//
// The descriptions are a sparse column: only entries that have one take
// room, so the 501 description slots of the PC program grow to any entry
// number (the editor may describe an entry past 500; it keeps its
// description like any other).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "base/pod_array.h"
#include "index/text_column.h"

namespace dov {

struct EntryTable {
  TextColumn entryText;
  SparseTextColumn description;
  std::int64_t entryCount = 0;  // the first free entry
  // For each folder of the listing, in listing order, the entry that its
  // header line became: the folder's entries run from there to the next
  // folder's.
  PodArray<std::uint32_t> folderStarts;
};

// The folder that entry k is listed in, numbered from 0 in listing order;
// -1 for an entry before the first folder.
inline std::int64_t FolderOf(const EntryTable& entries, std::int64_t k) {
  const std::uint32_t* starts = entries.folderStarts.data();
  const std::uint32_t* end = starts + entries.folderStarts.size();
  return std::upper_bound(starts, end, k, std::less<std::int64_t>()) - starts - 1;
}

}  // namespace dov
