// A folder listed as a run lists it (/o /s, one thread) and parsed into
// entries, for the tests and benchmarks that need a run's entry table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/entry_table.h"
#include "index/listing_parser.h"
#include "index/listing_table.h"
#include "platform/dos/dir_listing.h"
#include "support/counting_steps.h"

namespace dov::testing {

// The lines a listing writes, in order.
class CollectedLines : public LineSink {
 public:
  void Line(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// The listing table as the reader leaves it for lines that end in CR LF.
inline void SetListingLines(ListingTable& listing, const std::vector<std::string>& lines) {
  for (std::size_t n = 1; n <= lines.size(); ++n)
    listing.slots.Assign(static_cast<std::int64_t>(2 * n - 1), lines[n - 1]);
  listing.lastSlot = 2 * static_cast<std::int64_t>(lines.size()) + 1;
}

// Lists folder of drive into observer, then parses the listing into entries.
inline void ListAndParse(const Drive& drive, const HostPath& folder, ListingObserver* observer,
                         EntryTable& entries) {
  CollectedLines out;
  WriteDirListing(drive, folder, {true, true}, out, std::nullopt, 1, observer);
  ListingTable listing;
  SetListingLines(listing, out.lines);
  CountingSteps steps;
  ParseListing(listing, entries, steps);
}

}  // namespace dov::testing
