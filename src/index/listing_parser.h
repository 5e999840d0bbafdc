// The listing parser: every second slot from 7 to lastSlot - 7 becomes an
// entry (file lines, directory paths below USERS, other lines), dot entries
// dropped.
#pragma once

#include "index/entry_table.h"
#include "index/listing_table.h"
#include "index/steps.h"

namespace dov {

// Cuts the listing's slots into the entry texts of entries and sets its
// entryCount; a progress step after every slot whose number is a multiple
// of 15. The entries are cut out of the listing in place: afterwards the
// listing's slots are empty and its memory is freed (lastSlot stays).
void ParseListing(ListingTable& listing, EntryTable& entries, Steps& steps);

}  // namespace dov
