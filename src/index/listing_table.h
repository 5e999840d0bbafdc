// The listing table, which the listing reader fills from sdir.txt and the
// listing parser reads: the pieces of the file between its line-end bytes.
//
// Counters and indexes are 64-bit integers. The PC program held them as
// single-precision values; for every value that it could reach the two are
// the same, and integers keep counting exactly past 16,777,216 (a listing of
// a million files has more bytes than that).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/text.h"

namespace dov {

// The pieces of a file between its line-end bytes, numbered from 1, kept
// one after another in one buffer: a listing of a million files is more than
// two million slots, half of them empty, and a text object for each would
// take more room than the listing itself. Slots are filled in increasing
// order; reading a slot that was never filled gives an empty text.
class PieceTable {
 public:
  std::string_view at(std::int64_t n) const {
    if (n < 0 || n >= static_cast<std::int64_t>(starts_.size())) return {};
    const std::size_t end =
        n + 1 < static_cast<std::int64_t>(starts_.size()) ? starts_[n + 1] : bytes_.size();
    return std::string_view(bytes_).substr(starts_[n], end - starts_[n]);
  }
  // Appends a byte to slot n, which is the last slot filled so far or a
  // later one; error 14 when the slot would grow past the longest text.
  void Append(std::int64_t n, char byte) {
    Open(n);
    if (bytes_.size() - starts_.back() >= kMaxText) Raise(err::kOutOfStringSpace);
    bytes_.push_back(byte);
  }
  // Gives slot n (the last slot so far or a later one) this text.
  void Assign(std::int64_t n, std::string_view text) {
    Open(n);
    bytes_.resize(starts_.back());
    bytes_.append(text);
  }
  void Reserve(std::size_t bytes) { bytes_.reserve(bytes); }
  // How many slots have been opened (the last one filled, plus one).
  std::size_t size() const { return starts_.size(); }
  std::size_t byteCount() const { return bytes_.size(); }

 private:
  void Open(std::int64_t n) {
    if (n < static_cast<std::int64_t>(starts_.size()) - 1) Raise(err::kIllegalFunctionCall);
    while (static_cast<std::int64_t>(starts_.size()) <= n) starts_.push_back(bytes_.size());
  }
  std::string bytes_;
  std::vector<std::size_t> starts_;
};

struct ListingTable {
  PieceTable slots;
  std::int64_t lastSlot = 0;  // 1 + the number of line-end bytes
};

}  // namespace dov
