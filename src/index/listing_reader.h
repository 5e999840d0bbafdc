// The listing reader: sdir.txt byte by byte into the listing table, a new
// slot at every CR and every LF, then the file is deleted.
#pragma once

#include "index/listing_table.h"
#include "index/steps.h"
#include "platform/dos/dos_files.h"

namespace dov {

// The listing that the capture has the interpreter write and the reader
// reads, in the current directory.
inline constexpr char kListingFileName[] = "sdir.txt";

// Reads sdir.txt (in the current directory) into listing, sets its
// lastSlot, paints up to 30 progress steps and deletes the file. The bytes
// are read into the memory of listing.written (the listing as it was held
// while it was written, if it was), which the slots take. The locks
// held for the listing (CaptureHold: the start folder's and the users
// folder's) are not the reader's: its caller lets them go once it returns.
void ReadListing(DosFiles& files, ListingTable& listing, Steps& steps);

}  // namespace dov
