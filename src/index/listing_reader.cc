// The listing reader. sdir.txt is taken byte by byte in file order; every
// CR and every LF starts the next slot, and every other byte (26, 0, tabs,
// bytes above 127 included) is appended to the current slot unchanged.
//
// The bytes come from the file in blocks of 1 MiB, each read straight into
// the table's buffer at the place where its text will go; the text only ever
// moves down (by the line ends before it), so every byte is taken before
// anything is stored over it.
//
// Step boundaries: after each byte is taken and after it is stored, as in a
// byte-by-byte read. While no trap is waiting (Steps::TrapsWaiting), the
// bytes up to the next progress boundary are taken as one stretch, the text
// between two line ends moved in one piece, and the flag is tested at its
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
// bytes is error 14 (out of string space), raised at the byte that would
// make it longer, and so is a listing of 4 GiB or more (the table's text
// store). The table is filled only once the whole file has been read: a read
// that is stopped leaves it as it was.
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

// The first CR or LF in [p, end), or end.
const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(13);
  const __m128i lf = _mm_set1_epi8(10);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && !IsLineEnd(*p)) ++p;
  return p;
}

// The table being filled: the text so far at the start of the buffer, and
// the offset of every slot opened.
class Filling {
 public:
  explicit Filling(std::int64_t listingSize) {
    InTextStore([&] {
      if (static_cast<std::uint64_t>(listingSize) > PieceTable::kMaxBytes)
        Raise(err::kOutOfStringSpace);
      bytes_.reserve(static_cast<std::size_t>(listingSize));
      starts_.reserve(static_cast<std::size_t>(listingSize / 16) + 16);
      starts_.push_back(0);  // slots 0 and 1 both start at the beginning
      starts_.push_back(0);
    });
    out_ = bytes_.data();
  }

  // Where the next block of the file goes.
  char* Next() { return out_ + used_; }

  void LineEnd() {
    if (starts_.size() == starts_.capacity())
      InTextStore([&] { starts_.reserve(2 * starts_.capacity()); });
    starts_.push_back(used_);
    slotStart_ = used_;
  }
  void Text(char byte) {
    if (used_ - slotStart_ >= kMaxText) Raise(err::kOutOfStringSpace);
    out_[used_++] = byte;
  }
  // Text bytes with no line end among them.
  void Text(const char* from, std::size_t n) {
    const std::size_t room = kMaxText - (used_ - slotStart_);
    if (n > room) {
      std::memmove(out_ + used_, from, room);
      used_ += static_cast<std::uint32_t>(room);
      Raise(err::kOutOfStringSpace);
    }
    std::memmove(out_ + used_, from, n);
    used_ += static_cast<std::uint32_t>(n);
  }

  PieceTable Done() {
    bytes_.SetSize(used_);
    return PieceTable(std::move(bytes_), std::move(starts_));
  }

 private:
  PodArray<char> bytes_;
  PodArray<std::uint32_t> starts_;
  char* out_ = nullptr;
  std::uint32_t used_ = 0;       // bytes of text so far
  std::uint32_t slotStart_ = 0;  // where the current slot's text begins
};

}  // namespace

void ReadListing(DosFiles& files, ListingTable& listing, Steps& steps) {
  files.OpenRandom("sdir.txt");  // a missing one is created empty
  steps.ServiceTraps();
  const std::int64_t listingSize = files.Length();
  std::int64_t slotCounter = 1;
  std::int64_t shareNumber = 1;
  std::int64_t nextBoundary = shareNumber * listingSize / kShares;
  // The pieces together are never longer than the file.
  Filling table(listingSize);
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
    char* const block = table.Next();
    files.ReadBytes(first, block, static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count;) {
      if (steps.TrapsWaiting()) {
        // One byte, with both of its boundaries.
        const char byte = block[i];
        steps.ServiceTraps();
        if (IsLineEnd(byte)) {
          ++slotCounter;
          table.LineEnd();
        } else {
          table.Text(byte);
          progress(first + i);
        }
        steps.ServiceTraps();
        ++i;
        continue;
      }
      // The bytes up to the next progress boundary (or the block's end).
      const std::int64_t last = nextBoundary >= first + i && nextBoundary < first + count
                                    ? nextBoundary - first
                                    : count - 1;
      const bool textAtLast = !IsLineEnd(block[last]);
      const char* p = block + i;
      const char* const end = block + last + 1;
      while (p < end) {
        const char* lineEnd = FindLineEnd(p, end);
        if (lineEnd > p) table.Text(p, static_cast<std::size_t>(lineEnd - p));
        for (p = lineEnd; p < end && IsLineEnd(*p); ++p) {
          ++slotCounter;
          table.LineEnd();
        }
      }
      if (textAtLast) progress(first + last);
      i = last + 1;
      steps.ServiceTraps();
    }
  }

  files.Close();
  steps.ServiceTraps();
  listing.slots = table.Done();
  listing.lastSlot = slotCounter;
  steps.ServiceTraps();
  files.Delete("sdir.txt");
  steps.ServiceTraps();
#if defined(__GLIBC__)
  // The threads that wrote the listing each freed their room into an arena
  // of their own, which keeps it: it goes back to the system now that the
  // table's pages are written, not before (pages given back and asked for
  // again at once would only be cleared by the system once more).
  ::malloc_trim(0);
#endif
}

}  // namespace dov
