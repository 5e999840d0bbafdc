// The listing parser. Every second slot from 7 up to lastSlot - 7 (the bound
// taken once) becomes an entry:
//   - a file line (24 characters or more, the 24th a decimal digit) gives
//     its first 23 characters, unchanged;
//   - any other line loses its leading blanks (byte 32 only); when the rest
//     contains "USERS", the entry is what follows "USERS" and one more
//     character, with a "\" added;
//   - an entry that begins with "." is dropped, and the next line takes its
//     number; an empty line is a blank entry.
// A progress step is painted after every slot whose number is a multiple
// of 15. Listings larger than the first capacity of the entry table grow it.
#include "index/listing_parser.h"

#include <cstdint>
#include <string_view>

#include "index/text_store.h"

namespace dov {

namespace {

constexpr std::size_t kFileLineDigit = 24;  // position of the size/date digit
constexpr std::string_view kUsersMarker = "USERS";

bool IsFileLine(std::string_view line) {
  if (line.size() < kFileLineDigit) return false;
  const char c = line[kFileLineDigit - 1];
  return c >= '0' && c <= '9';
}

Text EntryTextOf(std::string_view line) {
  if (IsFileLine(line)) return Text(line.substr(0, kFileLineDigit - 1));
  const std::size_t first = line.find_first_not_of(' ');
  const std::string_view trimmed =
      first == std::string_view::npos ? std::string_view{} : line.substr(first);
  const std::size_t p = trimmed.find(kUsersMarker);
  if (p == std::string_view::npos) return Text(trimmed);
  // The character right after the marker is skipped, whatever it is.
  const std::size_t from = p + kUsersMarker.size() + 1;
  Text entry(from < trimmed.size() ? trimmed.substr(from) : std::string_view{});
  entry.push_back('\\');  // at most 32767 - 6 + 1 bytes
  return entry;
}

}  // namespace

void ParseListing(const ListingTable& listing, EntryTable& entries, Steps& steps) {
  entries.entryCount = 1;
  const std::int64_t bound = listing.lastSlot - 7;
  // At most one entry for every visited slot, and the first free one.
  if (bound >= 7)
    InTextStore([&] { entries.entryText.reserve(static_cast<std::size_t>((bound - 7) / 2 + 3)); });
  steps.ServiceTraps();
  for (std::int64_t slotNumber = 7; slotNumber <= bound; slotNumber += 2) {
    Text& stored = InTextStore([&]() -> Text& {
      Text& slot = entries.entryText.slot(entries.entryCount);
      slot = EntryTextOf(listing.slots.at(slotNumber));
      return slot;
    });
    steps.ServiceTraps();
    if (!stored.empty() && stored.front() == '.') {
      stored.clear();  // dropped: the next line reuses the entry
    } else {
      ++entries.entryCount;
    }
    steps.ServiceTraps();
    if (slotNumber % 15 == 0) steps.ProgressStep();
    steps.ServiceTraps();
  }
}

}  // namespace dov
