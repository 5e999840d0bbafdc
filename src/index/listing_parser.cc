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
// A folder's header line (" Directory of C:\...") marks the entry it
// becomes as the start of that folder (EntryTable::folderStarts).
//
// The entries are cut out of the listing's own buffer: every entry text is
// a piece of its slot (the "USERS" form is at least five bytes shorter than
// its line, so its "\" fits too), and the entries come in slot order, so
// each one is moved down to the end of the entries before it, never over a
// slot still to be read. The slot offsets below the slot being read are
// spent: their pages are given back as the parse passes them (every 1 MiB
// of offsets), so that the listing, its slot offsets and the entry offsets
// are never held whole at once. The buffer, cut down to the entries, then
// becomes the entry texts' buffer, and the listing table is freed: nothing
// reads it after the parse (lastSlot stays). The entry texts are replaced
// whole; a parse that is stopped leaves them as they were, and the listing
// freed.
#include "index/listing_parser.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "index/text_store.h"

namespace dov {

namespace {

constexpr std::size_t kFileLineDigit = 24;  // position of the size/date digit
constexpr std::string_view kUsersMarker = "USERS";
constexpr std::string_view kFolderHeader = " Directory of ";

bool IsFileLine(std::string_view line) {
  if (line.size() < kFileLineDigit) return false;
  const char c = line[kFileLineDigit - 1];
  return c >= '0' && c <= '9';
}

// The entry text of a line: a piece of it, and whether a "\" follows.
struct Cut {
  std::string_view piece;
  bool backslash = false;
};

// The 23 bytes of a file line's entry moved to `to`, which may overlap them:
// all of them are loaded before any is stored (a call of memmove would cost
// more than the move).
void MoveDown23(char* to, const char* from) {
  static_assert(kFileLineDigit - 1 == 23);
  char head[16], tail[8];
  std::memcpy(head, from, 16);
  std::memcpy(tail, from + 15, 8);
  std::memcpy(to, head, 16);
  std::memcpy(to + 15, tail, 8);
}

Cut EntryTextOf(std::string_view line) {
  if (IsFileLine(line)) return {line.substr(0, kFileLineDigit - 1)};
  const std::size_t first = line.find_first_not_of(' ');
  const std::string_view trimmed =
      first == std::string_view::npos ? std::string_view{} : line.substr(first);
  const std::size_t p = trimmed.find(kUsersMarker);
  if (p == std::string_view::npos) return {trimmed};
  // The character right after the marker is skipped, whatever it is.
  const std::size_t from = p + kUsersMarker.size() + 1;
  return {from < trimmed.size() ? trimmed.substr(from) : trimmed.substr(trimmed.size()), true};
}

}  // namespace

void ParseListing(ListingTable& listing, EntryTable& entries, Steps& steps) {
  entries.entryCount = 1;
  const std::int64_t bound = listing.lastSlot - 7;
  PieceTable& slots = listing.slots;
  struct ReleaseAtEnd {
    PieceTable& table;
    ~ReleaseAtEnd() { table.Release(); }
  } releaseAtEnd{slots};
  PodArray<char> bytes = std::move(slots.bytes());
  PodArray<std::uint32_t>& spentStarts = slots.starts();
  const PodArray<std::uint32_t>& starts = spentStarts;
  char* const data = bytes.data();
  const std::size_t byteCount = bytes.size();
  const PieceTable::Layout layout = slots.layout();
  const auto slotText = [&](std::int64_t n) -> std::string_view {
    if (static_cast<std::uint64_t>(n) >= starts.size()) return {};
    const std::size_t i = static_cast<std::size_t>(n);
    return {data + starts[i], PieceTable::End(starts, i, byteCount, layout) - starts[i]};
  };

  // Entry k's text starts at offsets[k]; at most one entry for every
  // visited slot, and slot 0.
  PodArray<std::uint32_t> offsets;
  PodArray<std::uint16_t> lengths;
  PodArray<std::uint32_t> folderStarts;
  InTextStore([&] {
    const std::size_t visited = bound >= 7 ? static_cast<std::size_t>((bound - 7) / 2 + 1) : 0;
    offsets.reserve(visited + 1);
    lengths.reserve(visited + 1);
    offsets.push_back(0);
    lengths.push_back(0);
  });
  std::size_t used = 0;    // bytes of the entries so far
  std::size_t stored = 1;  // offsets and lengths so far, slot 0's included
  std::uint32_t* const offsetOf = offsets.data();
  std::uint16_t* const lengthOf = lengths.data();
  constexpr std::int64_t kGiveBackSlots = std::int64_t{1} << 18;  // 1 MiB of offsets
  std::int64_t giveBackAt = kGiveBackSlots;
  steps.ServiceTraps();
  for (std::int64_t slotNumber = 7; slotNumber <= bound; slotNumber += 2) {
    if (slotNumber >= giveBackAt) {
      spentStarts.GiveBackPages(0, static_cast<std::size_t>(slotNumber));
      giveBackAt += kGiveBackSlots;
    }
    const std::string_view line = slotText(slotNumber);
    if (line.starts_with(kFolderHeader))
      InTextStore([&] { folderStarts.push_back(static_cast<std::uint32_t>(entries.entryCount)); });
    // Stored as the text of entry entryCount.
    std::size_t length = kFileLineDigit - 1;
    if (IsFileLine(line)) {
      MoveDown23(data + used, line.data());
    } else {
      const Cut cut = EntryTextOf(line);
      if (!cut.piece.empty()) std::memmove(data + used, cut.piece.data(), cut.piece.size());
      length = cut.piece.size();
      if (cut.backslash) data[used + length++] = '\\';
    }
    offsetOf[stored] = static_cast<std::uint32_t>(used);
    lengthOf[stored] = static_cast<std::uint16_t>(length);
    steps.ServiceTraps();
    // A dropped entry's number is the next line's.
    if (length == 0 || data[used] != '.') {
      used += length;
      ++stored;
      ++entries.entryCount;
    }
    steps.ServiceTraps();
    if (slotNumber % 15 == 0) steps.ProgressStep();
    steps.ServiceTraps();
  }
  offsets.SetSize(stored);
  lengths.SetSize(stored);

  bytes.SetSize(used);
  bytes.ShrinkToFit();
  entries.entryText = TextColumn(std::move(bytes), std::move(offsets), std::move(lengths));
  entries.folderStarts = std::move(folderStarts);
}

}  // namespace dov
