// The listing reader. sdir.txt is taken byte by byte in file order; every
// CR and every LF starts the next slot, and every other byte (26, 0, tabs,
// bytes above 127 included) is appended to the current slot unchanged.
//
// The bytes come from the file in blocks of 1 MiB, each read straight into
// the table's buffer at its place in the file, and stay there. That buffer
// is the memory the listing was held in while the interpreter made it
// (ListingTable::written, DosShell::HoldOutput), where it was: its pages
// are written already, and no second copy of the listing is ever made (the
// file is still read, so the table holds what sdir.txt holds). A slot is the
// bytes between two line ends, so the table keeps the file whole and only
// notes where every slot starts (the line-end bytes between the slots are
// part of no slot; they stay in the buffer, 5 % of a listing of CR LF lines,
// until the parser cuts the entries out of it).
//
// Step boundaries: after each byte is taken and after it is stored, as in a
// byte-by-byte read. While no trap is waiting (Steps::TrapsWaiting), the
// bytes up to the next progress boundary are taken as one stretch, the text
// between two line ends taken in one piece, and the flag is tested at its
// end; a clear flag there means that every boundary inside the stretch
// would have found it clear (only a key press sets it, nothing clears it in
// the stretch), so the stretch is what the byte-by-byte read would have
// done. A flag that is found set is served at once, and from there the read
// goes byte by byte, serving every boundary, until it is clear again: a key
// scheduled for the n-th boundary, or F10 pressed during the read, stops it
// between the same two bytes as the plain byte-by-byte read. A read that
// fails is raised at the first byte of its block.
//
// Progress: 30 shares, the boundary of share s being floor(s * size / 30),
// computed exactly in 64-bit integers. The test is made only after a text
// byte, so a boundary that falls on a line end stops the painting for the
// rest of the read.
//
// A listing larger than the first capacity of the table simply grows it: the
// slots past 1000 follow the same rules. A single slot longer than 32767
// bytes is error 14 (out of string space), raised before any step boundary
// or progress step that follows the byte that makes it longer, and so is a
// listing of 4 GiB or more (the table's text store). The table is filled only once the whole file
// has been read: a read that is stopped leaves its slots as they were (the
// held bytes are spent either way).
#include "index/listing_reader.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "index/text_store.h"

namespace dov {

namespace {

constexpr std::int64_t kShares = 30;
constexpr std::int64_t kBlock = 1 << 20;

bool IsLineEnd(char byte) { return byte == 13 || byte == 10; }

// The table being filled: the file's bytes as they stand in it, and the
// offset of every slot opened. A slot's text is the bytes from its start up
// to the line end that opens the next slot (the last one's, up to the end
// of the file), so nothing is moved: the table only finds the line ends.
class Filling {
 public:
  // The bytes go into room (its old bytes are spent), grown where it is
  // smaller than the file, and cut to the file's length where it is larger:
  // room past the end that was written (a large page of it, say) would be
  // memory spent.
  Filling(std::int64_t listingSize, PodArray<char> room) : bytes_(std::move(room)) {
    InTextStore([&] {
      if (static_cast<std::uint64_t>(listingSize) > PieceTable::kMaxBytes)
        Raise(err::kOutOfStringSpace);
      const auto size = static_cast<std::size_t>(listingSize);
      bytes_.SetSize(std::min(bytes_.size(), size));
      bytes_.reserve(size);
      if (bytes_.capacity() > size) {
        bytes_.SetSize(size);
        bytes_.ShrinkToFit();
      }
      bytes_.SetSize(0);
      starts_.reserve(static_cast<std::size_t>(listingSize / 16) + 16);
      starts_.push_back(0);  // slots 0 and 1 both start at the beginning
      starts_.push_back(0);
    });
  }

  // Where the bytes from position `at` of the file (counted from 0) go.
  char* At(std::int64_t at) { return bytes_.data() + at; }

  // The byte at position `at` of the file, a line end or text.
  void Byte(std::uint32_t at) {
    if (IsLineEnd(bytes_.data()[at]))
      LineEnd(at);
    else if (at - slotStart_ >= kMaxText)
      Raise(err::kOutOfStringSpace);
  }
  // The bytes at positions [from, to) of the file; the number of line ends
  // among them.
  std::int64_t Stretch(std::uint32_t from, std::uint32_t to) {
    const char* const bytes = bytes_.data();
    const std::size_t before = starts_.size();
    std::uint32_t at = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(13);
    const __m128i lf = _mm_set1_epi8(10);
    const auto lineEnds = [&](const char* p) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      return static_cast<std::uint64_t>(static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)))));
    };
    // 64 bytes at a time, with room made first for a slot at each of them.
    for (; to - at >= 64; at += 64) {
      std::uint64_t mask = lineEnds(bytes + at) | lineEnds(bytes + at + 16) << 16 |
                           lineEnds(bytes + at + 32) << 32 | lineEnds(bytes + at + 48) << 48;
      if (mask == 0) continue;
      if (starts_.capacity() - starts_.size() < 64)
        InTextStore([&] { starts_.reserve(2 * starts_.capacity() + 64); });
      std::uint32_t* const first = starts_.data() + starts_.size();
      std::uint32_t* out = first;
      for (; mask != 0; mask &= mask - 1) {
        const std::uint32_t end = at + static_cast<std::uint32_t>(__builtin_ctzll(mask));
        if (end - slotStart_ > kMaxText) Raise(err::kOutOfStringSpace);
        slotStart_ = end + 1;
        *out++ = slotStart_;
      }
      starts_.SetSize(starts_.size() + static_cast<std::size_t>(out - first));
    }
    for (; to - at >= 16; at += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
      auto mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
      for (; mask != 0; mask &= mask - 1)
        LineEnd(at + static_cast<std::uint32_t>(__builtin_ctz(mask)));
    }
#endif
    for (; at < to; ++at)
      if (IsLineEnd(bytes[at])) LineEnd(at);
    // The slot still open may have grown too long as well.
    if (to - slotStart_ > kMaxText) Raise(err::kOutOfStringSpace);
    return static_cast<std::int64_t>(starts_.size() - before);
  }

  PieceTable Done(std::int64_t listingSize) {
    bytes_.SetSize(static_cast<std::size_t>(listingSize));
    return PieceTable(std::move(bytes_), std::move(starts_), PieceTable::kLineEndBetween);
  }

 private:
  // The line end at position `at`: the slot before it ends there, and the
  // next one starts after it.
  void LineEnd(std::uint32_t at) {
    if (at - slotStart_ > kMaxText) Raise(err::kOutOfStringSpace);
    if (starts_.size() == starts_.capacity())
      InTextStore([&] { starts_.reserve(2 * starts_.capacity()); });
    slotStart_ = at + 1;
    starts_.push_back(slotStart_);
  }

  PodArray<char> bytes_;
  PodArray<std::uint32_t> starts_;
  std::uint32_t slotStart_ = 0;  // where the current slot's text begins
};

}  // namespace

void ReadListing(DosFiles& files, ListingTable& listing, Steps& steps) {
#if defined(__GLIBC__)
  // The threads that wrote the listing each freed their room into an arena
  // of their own, which keeps it: it goes back to the system before the
  // table is made. The listing's bytes are not in it: they are in the
  // memory they were held in, its pages written already, so the read does
  // not ask the system for them again. The listing's memory as a whole:
  // platform/dos/folder_reader.cc.
  ::malloc_trim(0);
#endif
  files.OpenRandom(kListingFileName);  // a missing one is created empty
  steps.ServiceTraps();
  const std::int64_t listingSize = files.Length();
  std::int64_t slotCounter = 1;
  std::int64_t shareNumber = 1;
  std::int64_t nextBoundary = shareNumber * listingSize / kShares;
  // The pieces together are never longer than the file. They go into the
  // memory the listing was held in while it was written, where it was.
  Filling table(listingSize, std::move(listing.written));
  steps.ServiceTraps();

  // After the text byte at position r.
  const auto progress = [&](std::int64_t r) {
    if (nextBoundary != r) return;
    steps.ProgressStep();
    ++shareNumber;
    nextBoundary = shareNumber * listingSize / kShares;
  };

  for (std::int64_t first = 1; first <= listingSize; first += kBlock) {
    const std::int64_t count = std::min(kBlock, listingSize - first + 1);
    char* const block = table.At(first - 1);
    files.ReadBytes(first, block, static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count;) {
      const auto at = static_cast<std::uint32_t>(first - 1 + i);
      if (steps.TrapsWaiting()) {
        // One byte, with both of its boundaries.
        steps.ServiceTraps();
        table.Byte(at);
        if (IsLineEnd(block[i]))
          ++slotCounter;
        else
          progress(first + i);
        steps.ServiceTraps();
        ++i;
        continue;
      }
      // The bytes up to the next progress boundary (or the block's end).
      const std::int64_t last = nextBoundary >= first + i && nextBoundary < first + count
                                    ? nextBoundary - first
                                    : count - 1;
      slotCounter += table.Stretch(at, static_cast<std::uint32_t>(first + last));
      if (!IsLineEnd(block[last])) progress(first + last);
      i = last + 1;
      steps.ServiceTraps();
    }
  }

  files.Close();
  steps.ServiceTraps();
  listing.slots = table.Done(listingSize);
  listing.lastSlot = slotCounter;
  steps.ServiceTraps();
  files.Delete(kListingFileName);
  steps.ServiceTraps();
}

}  // namespace dov
