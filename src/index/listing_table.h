// The listing table, which the listing reader fills from sdir.txt and the
// listing parser consumes: the pieces of the file between its line-end
// bytes.
//
// Counters and indexes are 64-bit integers. The PC program held them as
// single-precision values; for every value that it could reach the two are
// the same, and integers keep counting exactly past 16,777,216 (a listing of
// a million files has more bytes than that).
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "base/pod_array.h"
#include "platform/pc/text.h"

namespace dov {

// The pieces of a file between its line-end bytes, numbered from 1, kept
// one after another in one buffer with the offset where each one starts: a
// listing of a million files is more than two million slots, half of them
// empty, and a text object for each would take more room than the listing
// itself. Offsets are 32 bits, so the pieces together hold less than 4 GiB
// (the text store of the listing; past it is error 14). Slots are filled in
// increasing order; reading a slot that was never filled gives an empty
// text.
class PieceTable {
 public:
  // The most bytes the pieces can hold.
  static constexpr std::uint64_t kMaxBytes = 0xFFFFFFFFu;

  // How the pieces lie in the bytes: one after another, or with one byte
  // (the line end of the file they were read from) between every two from
  // slot 1 on.
  enum Layout : std::uint8_t { kTogether = 0, kLineEndBetween = 1 };

  PieceTable() = default;
  // Takes the bytes of the pieces and starts[n], the offset of slot n (for
  // every slot opened; a slot ends where the next one starts, or one byte
  // before it when the layout has a line end between them, and the last one
  // at the end of the bytes).
  PieceTable(PodArray<char> bytes, PodArray<std::uint32_t> starts, Layout layout = kTogether)
      : bytes_(std::move(bytes)), starts_(std::move(starts)), layout_(layout) {}

  std::string_view at(std::int64_t n) const {
    if (n < 0 || static_cast<std::uint64_t>(n) >= starts_.size()) return {};
    const std::size_t i = static_cast<std::size_t>(n);
    return {bytes_.data() + starts_[i], End(starts_, i, bytes_.size(), layout_) - starts_[i]};
  }
  // Where slot i ends, for tables of these starts, bytes and layout.
  static std::size_t End(const PodArray<std::uint32_t>& starts, std::size_t i,
                         std::size_t byteCount, Layout layout) {
    if (i + 1 >= starts.size()) return byteCount;
    return starts[i + 1] - (i > 0 ? layout : 0);
  }
  Layout layout() const { return layout_; }
  // Gives slot n (the last slot so far or a later one) this text.
  void Assign(std::int64_t n, std::string_view text) {
    if (layout_ != kTogether) Raise(err::kIllegalFunctionCall);
    Open(n);
    if (text.size() > kMaxText) Raise(err::kOutOfStringSpace);
    bytes_.SetSize(starts_.back());
    Grow(text.size());
    bytes_.append(text.data(), text.size());
  }
  // How many slots have been opened (the last one filled, plus one).
  std::size_t size() const { return starts_.size(); }
  std::size_t byteCount() const { return bytes_.size(); }

  // For the listing parser, which cuts the entries out of the pieces in
  // place: the bytes, and the offsets of the slots.
  PodArray<char>& bytes() { return bytes_; }
  PodArray<std::uint32_t>& starts() { return starts_; }
  const PodArray<std::uint32_t>& starts() const { return starts_; }
  // Frees both buffers: every slot is empty again.
  void Release() {
    bytes_.Release();
    starts_.Release();
    layout_ = kTogether;
  }

 private:
  void Open(std::int64_t n) {
    if (n < static_cast<std::int64_t>(starts_.size()) - 1) Raise(err::kIllegalFunctionCall);
    while (static_cast<std::int64_t>(starts_.size()) <= n)
      starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  }
  void Grow(std::size_t more) {
    if (bytes_.size() + more > kMaxBytes) Raise(err::kOutOfStringSpace);
  }
  PodArray<char> bytes_;
  PodArray<std::uint32_t> starts_;
  Layout layout_ = kTogether;
};

struct ListingTable {
  PieceTable slots;
  std::int64_t lastSlot = 0;  // 1 + the number of line-end bytes
  // The listing's bytes as the interpreter wrote them into sdir.txt, held
  // in memory while it listed (DosShell::HoldOutput): the reader reads the
  // file into this same memory and takes it for the slots, so the listing
  // is never in memory twice.
  PodArray<char> written;
};

}  // namespace dov
