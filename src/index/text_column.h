// Columns of texts numbered from 0, as the PC program kept them (slot 0 is
// never used). They grow past their first capacities instead of failing:
// slots 1 to 1000 are filled exactly as before, later slots follow the same
// rules.
//
// A text object per slot would spend more on the objects than on the text
// (an entry text is 23 characters, a text object 32 bytes plus a heap block
// for anything over 15 characters), so the texts of a column are kept one
// after another in one buffer, each slot holding where its text starts and
// how long it is. Giving a slot a new text appends the text to the buffer
// (the old bytes stay behind, unused) unless the slot's text is the last in
// the buffer, which is then replaced where it stands. Offsets are 32 bits:
// the buffer of a column is its text store, and holding 4 GiB or more in it
// is error 14, as is a slot number of 4294967295 or more.
//
// Reading a slot that was never written gives an empty text. at() gives a
// view into the column, valid until the column is next changed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "index/pod_array.h"
#include "platform/pc/text.h"

namespace dov {

namespace column_limits {

inline constexpr std::uint64_t kMaxBytes = 0xFFFFFFFFu;
inline constexpr std::int64_t kMaxSlot = 0xFFFFFFFEu;

inline void CheckSlot(std::int64_t n) {
  if (n < 0) Raise(err::kIllegalFunctionCall);
  if (n > kMaxSlot) Raise(err::kOutOfStringSpace);
}

inline void CheckRoom(std::size_t used, std::size_t more) {
  if (more > kMaxText || used + more > kMaxBytes) Raise(err::kOutOfStringSpace);
}

}  // namespace column_limits

// Every slot has a text of its own (entry texts, description records).
class TextColumn {
 public:
  // Assigning a text to slot(n) sets slot n.
  class Slot {
   public:
    Slot& operator=(std::string_view text) {
      column_.Set(n_, text);
      return *this;
    }

   private:
    friend class TextColumn;
    Slot(TextColumn& column, std::int64_t n) : column_(column), n_(n) {}
    TextColumn& column_;
    std::int64_t n_;
  };

  TextColumn() = default;
  // Takes a buffer of texts and, for slot n, offsets[n] and lengths[n].
  TextColumn(PodArray<char> bytes, PodArray<std::uint32_t> offsets, PodArray<std::uint16_t> lengths)
      : bytes_(std::move(bytes)), offsets_(std::move(offsets)), lengths_(std::move(lengths)) {}

  std::string_view at(std::int64_t n) const {
    if (n < 0 || static_cast<std::uint64_t>(n) >= offsets_.size()) return {};
    const std::size_t i = static_cast<std::size_t>(n);
    return {bytes_.data() + offsets_[i], lengths_[i]};
  }
  Slot slot(std::int64_t n) {
    column_limits::CheckSlot(n);
    return Slot(*this, n);
  }
  void Set(std::int64_t n, std::string_view text) {
    column_limits::CheckSlot(n);
    const std::size_t i = static_cast<std::size_t>(n);
    // Everything that can fail comes first, so that a failure leaves the
    // column as it was.
    if (i >= offsets_.size()) {
      offsets_.EnsureCapacity(i + 1);
      lengths_.EnsureCapacity(i + 1);
    }
    std::size_t at = bytes_.size();
    if (i < offsets_.size() && lengths_[i] > 0 && offsets_[i] + lengths_[i] == at)
      at = offsets_[i];  // the last text: replaced where it stands
    column_limits::CheckRoom(at, text.size());
    bytes_.EnsureCapacity(at + text.size());
    if (i >= offsets_.size()) {
      offsets_.resize(i + 1);
      lengths_.resize(i + 1);
    }
    bytes_.SetSize(at);
    bytes_.append(text.data(), text.size());
    offsets_[i] = static_cast<std::uint32_t>(at);
    lengths_[i] = static_cast<std::uint16_t>(text.size());
  }
  // Room for slots 0 to slots - 1 and bytes of text without growing.
  void Reserve(std::size_t slots, std::size_t bytes) {
    offsets_.reserve(slots);
    lengths_.reserve(slots);
    bytes_.reserve(bytes);
  }
  // One more than the highest slot written.
  std::size_t size() const { return offsets_.size(); }
  std::size_t byteCount() const { return bytes_.size(); }
  // Bytes held: the texts and the offsets and lengths of the slots.
  std::size_t MemoryBytes() const {
    return bytes_.capacity() + offsets_.capacity() * sizeof(std::uint32_t) +
           lengths_.capacity() * sizeof(std::uint16_t);
  }
  // Frees everything: every slot is empty again.
  void Release() {
    bytes_.Release();
    offsets_.Release();
    lengths_.Release();
  }

 private:
  PodArray<char> bytes_;
  PodArray<std::uint32_t> offsets_;
  PodArray<std::uint16_t> lengths_;
};

// Few slots have a text (descriptions: one entry in ten, say): only the
// slots that were written are kept, in order of their numbers, and found by
// a binary search. Slots may share one text (Set with a Stored).
class SparseTextColumn {
 public:
  // Where a text is kept, to give the same text to another slot.
  struct Stored {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };

  class Slot {
   public:
    Slot& operator=(std::string_view text) {
      column_.Set(n_, text);
      return *this;
    }

   private:
    friend class SparseTextColumn;
    Slot(SparseTextColumn& column, std::int64_t n) : column_(column), n_(n) {}
    SparseTextColumn& column_;
    std::int64_t n_;
  };

  std::string_view at(std::int64_t n) const {
    const Item* item = Find(n);
    return item ? std::string_view(bytes_.data() + item->offset, item->length) : std::string_view{};
  }
  Slot slot(std::int64_t n) {
    column_limits::CheckSlot(n);
    return Slot(*this, n);
  }
  // Gives slot n this text; returns where it is kept.
  Stored Set(std::int64_t n, std::string_view text) {
    column_limits::CheckSlot(n);
    column_limits::CheckRoom(bytes_.size(), text.size());
    bytes_.EnsureCapacity(bytes_.size() + text.size());
    const Stored stored{static_cast<std::uint32_t>(bytes_.size()),
                        static_cast<std::uint32_t>(text.size())};
    Put(n, stored);
    bytes_.append(text.data(), text.size());  // cannot fail now
    return stored;
  }
  // Gives slot n a text already kept for another slot.
  void Set(std::int64_t n, Stored stored) {
    column_limits::CheckSlot(n);
    Put(n, stored);
  }
  // How many slots have been written.
  std::size_t writtenSlots() const { return items_.size(); }
  std::size_t byteCount() const { return bytes_.size(); }
  std::size_t MemoryBytes() const { return bytes_.capacity() + items_.capacity() * sizeof(Item); }
  void Release() {
    bytes_.Release();
    items_.Release();
  }

 private:
  struct Item {
    std::uint32_t slot;
    std::uint32_t offset;
    std::uint32_t length;
  };

  const Item* Find(std::int64_t n) const {
    if (n < 0 || n > column_limits::kMaxSlot || items_.empty()) return nullptr;
    const auto slot = static_cast<std::uint32_t>(n);
    const Item* end = items_.data() + items_.size();
    const Item* it = std::lower_bound(
        items_.data(), end, slot, [](const Item& item, std::uint32_t s) { return item.slot < s; });
    return it != end && it->slot == slot ? it : nullptr;
  }

  void Put(std::int64_t n, Stored stored) {
    const auto slot = static_cast<std::uint32_t>(n);
    const Item item{slot, stored.offset, stored.length};
    // Slots are mostly written in increasing order (the merge): appended.
    if (items_.empty() || items_.back().slot < slot) {
      items_.push_back(item);
      return;
    }
    Item* end = items_.data() + items_.size();
    Item* it = std::lower_bound(items_.data(), end, slot,
                                [](const Item& i, std::uint32_t s) { return i.slot < s; });
    if (it != end && it->slot == slot) {
      *it = item;
      return;
    }
    const std::size_t at = static_cast<std::size_t>(it - items_.data());
    items_.push_back(item);  // room for one more, then moved into its place
    Item* base = items_.data();
    std::move_backward(base + at, base + items_.size() - 1, base + items_.size());
    base[at] = item;
  }

  PodArray<char> bytes_;
  PodArray<Item> items_;
};

}  // namespace dov
