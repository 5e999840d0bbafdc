// The last record of every key, for the merge of descriptions into entries:
// an open-addressing table of the 12 key bytes and the record number.
//
// A probe compares the key where it stands instead of going to the record's
// text. Beside the slots, a byte for each holds a few bits of its key's hash
// (0: free): a search runs along those bytes, which are small enough to stay
// in the cache, and looks at a slot only where the bits match, so a key that
// is not there (as most entries' keys are not) costs a few bytes of one
// cache line. There are 1.25 slots for every record (at most four fifths
// full); the search for an entry a little further on is started early
// (Prefetch), so that its tag is in the cache when it comes.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "base/pod_array.h"
#include "index/description_key.h"

namespace dov {

class LastRecordIndex {
 public:
  // Room for recordCount records (record numbers below 2^32).
  explicit LastRecordIndex(std::int64_t recordCount) {
    const std::size_t records = static_cast<std::size_t>(recordCount > 0 ? recordCount : 0);
    size_ = records + records / 4 + 16;
    tags_.resize(size_);  // all free
    slots_.resize(size_);
  }

  // A record added later replaces an earlier one with the same key.
  void Add(const DescriptionKey& key, std::uint32_t recordNumber) {
    const Place place = PlaceOf(key);
    tags_[place.slot] = place.tag;
    slots_[place.slot] = Slot{key.bytes, recordNumber};
  }

  // Starts bringing the first tag of the key's search into the cache, for a
  // Find a little later.
  void Prefetch(const DescriptionKey& key) const {
    __builtin_prefetch(tags_.data() + Start(Hash(key)));
  }

  // The last record added with this key, or 0.
  std::uint32_t Find(const DescriptionKey& key) const {
    const Place place = PlaceOf(key);
    return tags_[place.slot] != 0 ? slots_[place.slot].record : 0;
  }

 private:
  struct Slot {
    std::array<char, DescriptionKey::kLength> key;
    std::uint32_t record;
  };
  struct Place {
    std::size_t slot;  // the key's slot, or the free slot where it belongs
    std::uint8_t tag;
  };

  static std::uint64_t Hash(const DescriptionKey& key) {
    std::uint64_t a;
    std::uint32_t b;
    std::memcpy(&a, key.bytes.data(), 8);
    std::memcpy(&b, key.bytes.data() + 8, 4);
    return (a ^ (std::uint64_t{b} << 32 | b) * 0xC2B2AE3D27D4EB4Full) * 0x9E3779B97F4A7C15ull;
  }
  // The hash scaled to the table's size chooses the first slot, other bits
  // the tag.
  std::size_t Start(std::uint64_t h) const {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(h) * size_) >> 64);
  }

  Place PlaceOf(const DescriptionKey& key) const {
    const std::uint64_t h = Hash(key);
    std::size_t i = Start(h);
    const auto tag = static_cast<std::uint8_t>((h >> 24) | 0x80);
    while (tags_[i] != 0 && !(tags_[i] == tag && slots_[i].key == key.bytes))
      i = i + 1 == size_ ? 0 : i + 1;
    return {i, tag};
  }

  PodArray<std::uint8_t> tags_;
  PodArray<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace dov
