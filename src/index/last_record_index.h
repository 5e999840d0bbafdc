// The last record of every key, for the merge of descriptions into entries:
// an open-addressing table of record numbers, at most half full, looked up
// by key. A record added later replaces an earlier one with the same key, so
// adding the records in file order leaves the last one of every key.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "index/description_key.h"
#include "index/text_table.h"

namespace dov {

class LastRecordIndex {
 public:
  // Room for records 1 to recordCount of the table.
  LastRecordIndex(const TextTable& records, std::int64_t recordCount) : records_(records) {
    const std::size_t wanted = 2 * static_cast<std::size_t>(recordCount > 0 ? recordCount : 0);
    slots_.assign(std::bit_ceil(wanted < 16 ? std::size_t{16} : wanted), 0);
    mask_ = slots_.size() - 1;
  }

  void Add(std::int64_t recordNumber) {
    const DescriptionKey key = DescriptionKey::Of(records_.at(recordNumber));
    slots_[SlotOf(key)] = recordNumber;
  }

  // The last record added with this key, or 0.
  std::int64_t Find(const DescriptionKey& key) const { return slots_[SlotOf(key)]; }

 private:
  // The slot that holds the key, or the free slot where it belongs.
  std::size_t SlotOf(const DescriptionKey& key) const {
    std::size_t i = DescriptionKeyHash{}(key)&mask_;
    while (slots_[i] != 0 && !(DescriptionKey::Of(records_.at(slots_[i])) == key))
      i = (i + 1) & mask_;
    return i;
  }

  const TextTable& records_;
  std::vector<std::int64_t> slots_;  // record numbers; 0 is a free slot
  std::size_t mask_ = 0;
};

}  // namespace dov
