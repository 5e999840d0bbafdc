// The listing reader: sdir.txt byte by byte into the listing table, a new
// slot at every CR and every LF, then the file is deleted.
#pragma once

#include "index/listing_table.h"
#include "index/steps.h"
#include "platform/dos/dos_files.h"

namespace dov {

// Reads sdir.txt (in the current directory) into listing, sets its
// lastSlot, paints up to 30 progress steps, deletes the file, and lets go of
// the drive's lock.
void ReadListing(DosFiles& files, ListingTable& listing, Steps& steps);

}  // namespace dov
