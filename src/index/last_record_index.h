// The last record of every key, for the merge of descriptions into entries:
// an open-addressing table of the 12 key bytes and the record number.
//
// A probe compares the key where it stands instead of going to the record's
// text. Beside the slots, a byte for each holds a few bits of its key's hash
// (0: free): a search runs along those bytes, sixteen at a time, which are
// small enough to stay in the cache, and looks at a slot only where the bits
// match, so a key that is not there (as most entries' keys are not) costs
// one load of one cache line. There are two slots for every record (at most
// half full), so a run of taken slots is short; the search for an entry a
// little further on is started early (Prefetch, with the hash that its Find
// takes then), so that its tags are in the cache when it comes.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/pod_array.h"
#include "index/description_key.h"

namespace dov {

class LastRecordIndex {
 public:
  // Room for recordCount records (record numbers below 2^32).
  explicit LastRecordIndex(std::int64_t recordCount) {
    const std::size_t records = static_cast<std::size_t>(recordCount > 0 ? recordCount : 0);
    size_ = 2 * records + 16;
    tags_.resize(size_);  // all free
    slots_.resize(size_);
  }

  static std::uint64_t Hash(const DescriptionKey& key) {
    std::uint64_t a;
    std::uint32_t b;
    std::memcpy(&a, key.bytes.data(), 8);
    std::memcpy(&b, key.bytes.data() + 8, 4);
    // Every bit of the key reaches the high bits (the first slot) and the
    // low ones (the tag): the keys of one folder differ in a few digits.
    std::uint64_t h =
        (a ^ (std::uint64_t{b} << 32 | b) * 0xC2B2AE3D27D4EB4Full) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
  }

  // A record added later replaces an earlier one with the same key.
  void Add(const DescriptionKey& key, std::uint32_t recordNumber) {
    const Place place = PlaceOf(key, Hash(key));
    tags_[place.slot] = place.tag;
    slots_[place.slot] = Slot{key.bytes, recordNumber};
  }

  // Starts bringing the first tags of the search for the key of this hash
  // into the cache, for a Find a little later.
  void Prefetch(std::uint64_t hash) const {
    const std::size_t start = Start(hash);
    __builtin_prefetch(tags_.data() + start);
    __builtin_prefetch(slots_.data() + start);
  }

  // The last record added with this key (whose Hash is hash), or 0.
  std::uint32_t Find(const DescriptionKey& key, std::uint64_t hash) const {
    const Place place = PlaceOf(key, hash);
    return tags_[place.slot] != 0 ? slots_[place.slot].record : 0;
  }
  std::uint32_t Find(const DescriptionKey& key) const { return Find(key, Hash(key)); }

 private:
  struct Slot {
    std::array<char, DescriptionKey::kLength> key;
    std::uint32_t record;
  };
  struct Place {
    std::size_t slot;  // the key's slot, or the free slot where it belongs
    std::uint8_t tag;
  };

  // The 12 bytes compared as two words (a call of memcmp would cost more
  // than the comparison).
  using KeyBytes = std::array<char, DescriptionKey::kLength>;
  static bool SameKey(const KeyBytes& a, const KeyBytes& b) {
    std::uint64_t a8, b8;
    std::uint32_t a4, b4;
    std::memcpy(&a8, a.data(), 8);
    std::memcpy(&b8, b.data(), 8);
    std::memcpy(&a4, a.data() + 8, 4);
    std::memcpy(&b4, b.data() + 8, 4);
    return ((a8 ^ b8) | (a4 ^ b4)) == 0;
  }

  // The hash scaled to the table's size chooses the first slot, other bits
  // the tag.
  std::size_t Start(std::uint64_t h) const {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(h) * size_) >> 64);
  }

  // The first slot from the start on that is free or holds the key, the
  // slots taken one after another (after the last comes the first).
  [[gnu::always_inline]] Place PlaceOf(const DescriptionKey& key, std::uint64_t h) const {
    std::size_t i = Start(h);
    const auto tag = static_cast<std::uint8_t>(h | 0x80);
    const std::uint8_t* const tags = tags_.data();
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(tag));
    const __m128i free = _mm_setzero_si128();
#endif
    for (;;) {
#if defined(__SSE2__)
      if (i + 16 <= size_) {
        const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags + i));
        const auto frees = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, free)));
        // Only the tags before the first free slot can be the key's.
        const unsigned before = frees != 0 ? (frees & (0u - frees)) - 1 : 0xFFFFu;
        auto matches =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, wanted))) & before;
        for (; matches != 0; matches &= matches - 1) {
          const std::size_t j = i + static_cast<std::size_t>(__builtin_ctz(matches));
          if (SameKey(slots_[j].key, key.bytes)) return {j, tag};
        }
        if (frees != 0) return {i + static_cast<std::size_t>(__builtin_ctz(frees)), tag};
        i = i + 16 == size_ ? 0 : i + 16;
        continue;
      }
#endif
      if (tags[i] == 0 || (tags[i] == tag && SameKey(slots_[i].key, key.bytes))) return {i, tag};
      i = i + 1 == size_ ? 0 : i + 1;
    }
  }

  PodArray<std::uint8_t> tags_;
  PodArray<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace dov
