// Tables of texts numbered from 0, as the PC program kept them (slot 0 is
// never used). They grow past their first capacities instead of failing:
// slots 1 to 1000 are filled exactly as before, later slots follow the same
// rules.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/pc/text.h"

namespace dov {

// A table of texts that grows when a slot past its end is written. Reading
// a slot past the end gives an empty text.
class TextTable {
 public:
  explicit TextTable(std::size_t initialSlots = 0) : slots_(initialSlots) {}
  const Text& at(std::int64_t n) const {
    static const Text kEmpty;
    return (n >= 0 && static_cast<std::size_t>(n) < slots_.size()) ? slots_[n] : kEmpty;
  }
  Text& slot(std::int64_t n) {
    if (n < 0) Raise(err::kIllegalFunctionCall);
    if (static_cast<std::size_t>(n) >= slots_.size()) slots_.resize(n + 1);
    return slots_[n];
  }
  std::size_t size() const { return slots_.size(); }
  void reserve(std::size_t n) { slots_.reserve(n); }

 private:
  std::vector<Text> slots_;
};

}  // namespace dov
