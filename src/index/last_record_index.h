// The last record of every key, for the merge of descriptions into entries:
// an open-addressing table, at most half full, of the 12 key bytes and the
// record number, so that a probe compares the key where it stands instead
// of going to the record's text. A record added later replaces an earlier
// one with the same key, so adding the records in file order leaves the last
// one of every key.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "index/description_key.h"
#include "index/pod_array.h"

namespace dov {

class LastRecordIndex {
 public:
  // Room for recordCount records (record numbers below 2^32).
  explicit LastRecordIndex(std::int64_t recordCount) {
    const std::size_t wanted = 2 * static_cast<std::size_t>(recordCount > 0 ? recordCount : 0);
    const std::size_t size = std::bit_ceil(wanted < 16 ? std::size_t{16} : wanted);
    slots_.resize(size);  // all free: record 0
    mask_ = size - 1;
    shift_ = 64 - std::countr_zero(size);
  }

  void Add(const DescriptionKey& key, std::uint32_t recordNumber) {
    Slot& slot = slots_[SlotOf(key)];
    slot.key = key.bytes;
    slot.record = recordNumber;
  }

  // The last record added with this key, or 0.
  std::uint32_t Find(const DescriptionKey& key) const { return slots_[SlotOf(key)].record; }

 private:
  struct Slot {
    std::array<char, DescriptionKey::kLength> key;
    std::uint32_t record;  // 0: a free slot
  };

  // The slot that holds the key, or the free slot where it belongs.
  std::size_t SlotOf(const DescriptionKey& key) const {
    std::uint64_t a;
    std::uint32_t b;
    std::memcpy(&a, key.bytes.data(), 8);
    std::memcpy(&b, key.bytes.data() + 8, 4);
    const std::uint64_t h =
        (a ^ (std::uint64_t{b} << 32 | b) * 0xC2B2AE3D27D4EB4Full) * 0x9E3779B97F4A7C15ull;
    std::size_t i = static_cast<std::size_t>(h >> shift_) & mask_;
    while (slots_[i].record != 0 && slots_[i].key != key.bytes) i = (i + 1) & mask_;
    return i;
  }

  PodArray<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 0;
};

}  // namespace dov
