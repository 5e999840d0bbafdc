// The listing reader. sdir.txt is read one byte at a time by position; every
// CR and every LF starts the next slot, and every other byte (26, 0, tabs,
// bytes above 127 included) is appended to the current slot unchanged.
//
// Progress: 30 shares, the boundary of share s being floor(s * size / 30),
// computed exactly in 64-bit integers. The test is made only after a text
// byte, so a boundary that falls on a line end stops the painting for the
// rest of the read.
//
// Once sdir.txt is deleted the reader lets go of the drive's lock that
// directory capture took, so that another run on the drive can go on.
//
// A listing larger than the first capacity of the table simply grows it: the
// slots past 1000 follow the same rules. A single slot longer than 32767
// bytes is error 14 (out of string space). The pieces are kept one after
// another in one buffer, reserved at the file's length.
#include "index/listing_reader.h"

#include <cstdint>

#include "index/text_store.h"

namespace dov {

namespace {

constexpr std::int64_t kShares = 30;

}  // namespace

void ReadListing(DosFiles& files, ListingTable& listing, Steps& steps) {
  files.OpenRandom("sdir.txt");  // a missing one is created empty
  steps.ServiceTraps();
  const std::int64_t listingSize = files.Length();
  std::int64_t slotCounter = 1;
  std::int64_t shareNumber = 1;
  std::int64_t nextBoundary = shareNumber * listingSize / kShares;
  // The pieces together are never longer than the file.
  InTextStore([&] { listing.slots.Reserve(static_cast<std::size_t>(listingSize)); });
  steps.ServiceTraps();

  for (std::int64_t r = 1; r <= listingSize; ++r) {
    const std::uint8_t byte = files.ReadByte(r);
    steps.ServiceTraps();
    if (byte == 13 || byte == 10) {
      ++slotCounter;
    } else {
      InTextStore([&] { listing.slots.Append(slotCounter, static_cast<char>(byte)); });
      if (nextBoundary == r) {
        steps.ProgressStep();
        ++shareNumber;
        nextBoundary = shareNumber * listingSize / kShares;
      }
    }
    steps.ServiceTraps();
  }

  files.Close();
  steps.ServiceTraps();
  listing.lastSlot = slotCounter;
  steps.ServiceTraps();
  files.Delete("sdir.txt");
  steps.ServiceTraps();
  files.UnlockDrive();  // taken by directory capture
}

}  // namespace dov
