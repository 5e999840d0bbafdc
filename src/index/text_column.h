// Columns of texts numbered from 0 (slot 0 is never used), kept in one
// buffer; a column grows past its first capacity by the same rules.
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
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/pod_array.h"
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

// The texts of a column, which another column may share (see
// SparseTextColumn::Borrow): once shared, they are only read.
using TextBytes = PodArray<char>;

// What slot(n) of a column gives: assigning a text to it sets slot n.
template <class Column>
class ColumnSlot {
 public:
  ColumnSlot& operator=(std::string_view text) {
    column_.Set(n_, text);
    return *this;
  }

 private:
  friend Column;
  ColumnSlot(Column& column, std::int64_t n) : column_(column), n_(n) {}
  Column& column_;
  std::int64_t n_;
};

// Every slot has a text of its own (entry texts, description records).
class TextColumn {
 public:
  using Slot = ColumnSlot<TextColumn>;

  TextColumn() = default;
  // Takes a buffer of texts and, for slot n, offsets[n] and lengths[n].
  TextColumn(TextBytes bytes, PodArray<std::uint32_t> offsets, PodArray<std::uint16_t> lengths)
      : bytes_(std::make_shared<TextBytes>(std::move(bytes))),
        offsets_(std::move(offsets)),
        lengths_(std::move(lengths)) {}
  // A copy has texts of its own.
  TextColumn(const TextColumn& other)
      : bytes_(other.bytes_ ? std::make_shared<TextBytes>(*other.bytes_) : nullptr),
        offsets_(other.offsets_),
        lengths_(other.lengths_) {}
  TextColumn& operator=(const TextColumn& other) {
    if (this != &other) *this = TextColumn(other);
    return *this;
  }
  TextColumn(TextColumn&&) noexcept = default;
  TextColumn& operator=(TextColumn&&) noexcept = default;

  std::string_view at(std::int64_t n) const {
    if (n < 0 || static_cast<std::uint64_t>(n) >= offsets_.size()) return {};
    const std::size_t i = static_cast<std::size_t>(n);
    return {bytes_->data() + offsets_[i], lengths_[i]};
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
    if (!bytes_) bytes_ = std::make_shared<TextBytes>();
    TextBytes& bytes = *bytes_;
    if (i >= offsets_.size()) {
      offsets_.EnsureCapacity(i + 1);
      lengths_.EnsureCapacity(i + 1);
    }
    std::size_t at = bytes.size();
    // The last text is replaced where it stands, unless another column
    // shares the texts.
    if (i < offsets_.size() && lengths_[i] > 0 && offsets_[i] + lengths_[i] == at &&
        bytes_.use_count() == 1)
      at = offsets_[i];
    column_limits::CheckRoom(at, text.size());
    bytes.EnsureCapacity(at + text.size());
    if (i >= offsets_.size()) {
      offsets_.resize(i + 1);
      lengths_.resize(i + 1);
    }
    bytes.SetSize(at);
    bytes.append(text.data(), text.size());
    offsets_[i] = static_cast<std::uint32_t>(at);
    lengths_[i] = static_cast<std::uint16_t>(text.size());
  }
  // The first slot n from `from` to `to` (both included) whose text
  // satisfies match(text, readable), or -1, looked at in order of n.
  // readable is the end of the column's texts: the bytes up to it may be
  // read.
  template <class Match>
  std::int64_t FirstMatching(std::int64_t from, std::int64_t to, Match&& match) const {
    if (from < 0) from = 0;
    const auto size = static_cast<std::int64_t>(offsets_.size());
    if (to >= size) to = size - 1;
    if (from > to || !bytes_) return -1;
    const char* base = bytes_->data();
    const char* end = base + bytes_->size();
    for (std::int64_t n = from; n <= to; ++n) {
      const auto i = static_cast<std::size_t>(n);
      if (match(std::string_view(base + offsets_[i], lengths_[i]), end)) return n;
    }
    return -1;
  }
  // Where slot n's text starts among the column's texts (0 for a slot never
  // written), for a column that borrows them.
  std::uint32_t offsetOf(std::int64_t n) const {
    if (n < 0 || static_cast<std::uint64_t>(n) >= offsets_.size()) return 0;
    return offsets_[static_cast<std::size_t>(n)];
  }
  // The column's texts, to be shared (nullptr when it has none).
  std::shared_ptr<const TextBytes> texts() const { return bytes_; }
  // One more than the highest slot written.
  std::size_t size() const { return offsets_.size(); }
  std::size_t byteCount() const { return bytes_ ? bytes_->size() : 0; }
  // Bytes held: the texts and the offsets and lengths of the slots.
  std::size_t MemoryBytes() const {
    return (bytes_ ? bytes_->capacity() : 0) + offsets_.capacity() * sizeof(std::uint32_t) +
           lengths_.capacity() * sizeof(std::uint16_t);
  }
  // Frees everything (texts that another column shares stay with it): every
  // slot is empty again.
  void Release() {
    bytes_.reset();
    offsets_.Release();
    lengths_.Release();
  }

 private:
  std::shared_ptr<TextBytes> bytes_;
  PodArray<std::uint32_t> offsets_;
  PodArray<std::uint16_t> lengths_;
};

// Few slots have a text (descriptions: one entry in ten, say): only the
// slots that were written are kept, in order of their numbers, and found by
// a binary search. A slot's text is either the column's own or a piece of
// the texts of another column that it borrows (the descriptions are the
// ends of the description records): any number of slots may show the same
// borrowed text, and the other column may be freed meanwhile.
class SparseTextColumn {
 public:
  using Slot = ColumnSlot<SparseTextColumn>;

  std::string_view at(std::int64_t n) const {
    const Item* item = Find(n);
    return item ? TextOf(*item) : std::string_view{};
  }
  Slot slot(std::int64_t n) {
    column_limits::CheckSlot(n);
    return Slot(*this, n);
  }
  // Gives slot n a text of its own.
  void Set(std::int64_t n, std::string_view text) {
    column_limits::CheckSlot(n);
    column_limits::CheckRoom(own_.size(), text.size());
    own_.EnsureCapacity(own_.size() + text.size());
    Put(n, static_cast<std::uint32_t>(own_.size()), static_cast<std::uint32_t>(text.size()));
    own_.append(text.data(), text.size());  // cannot fail now
  }
  // Borrows the texts of another column (replacing any borrowed before:
  // slots that showed those are to be given again).
  void Borrow(std::shared_ptr<const TextBytes> texts) { borrowed_ = std::move(texts); }
  // Gives slot n the borrowed text at offset, of length bytes.
  void SetBorrowed(std::int64_t n, std::uint32_t offset, std::uint32_t length) {
    column_limits::CheckSlot(n);
    Put(n, offset, length | kBorrowed);
  }
  // Copies the borrowed texts that slots show into the column's own, each
  // once, and lets go of the borrowed texts.
  void StopBorrowing() { CopyBorrowed(); }
  // How many slots have been written.
  std::size_t writtenSlots() const { return items_.size(); }
  // Calls visit(n, text) for every written slot n, in order of n.
  template <class Visit>
  void ForEachWritten(Visit&& visit) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
      visit(static_cast<std::int64_t>(items_[i].slot), TextOf(items_[i]));
  }
  // The first written slot n from `from` to `to` (both included) whose text
  // satisfies match(text, readable), or -1; the slots in between are looked
  // at in order of n. readable is the end of the buffer that holds the text:
  // the bytes up to it may be read.
  template <class Match>
  std::int64_t FirstWritten(std::int64_t from, std::int64_t to, Match&& match) const {
    if (items_.empty() || to < from || to < 0 || from > column_limits::kMaxSlot) return -1;
    const auto first = static_cast<std::uint32_t>(std::max<std::int64_t>(from, 0));
    const Item* end = items_.data() + items_.size();
    const Item* it = std::lower_bound(
        items_.data(), end, first, [](const Item& item, std::uint32_t s) { return item.slot < s; });
    const char* ownEnd = own_.data() + own_.size();
    const char* borrowedEnd = borrowed_ ? borrowed_->data() + borrowed_->size() : nullptr;
    for (; it != end && it->slot <= to; ++it) {
      const bool borrowed = (it->length & kBorrowed) != 0;
      if (match(TextOf(*it), borrowed ? borrowedEnd : ownEnd))
        return static_cast<std::int64_t>(it->slot);
    }
    return -1;
  }
  std::size_t byteCount() const { return own_.size(); }
  // The column's own bytes and its slots (borrowed texts are the other
  // column's).
  std::size_t MemoryBytes() const { return own_.capacity() + items_.capacity() * sizeof(Item); }
  std::size_t borrowedBytes() const { return borrowed_ ? borrowed_->capacity() : 0; }
  void Release() {
    own_.Release();
    items_.Release();
    borrowed_.reset();
  }

 private:
  static constexpr std::uint32_t kBorrowed = 0x80000000u;  // in length: a borrowed text
  struct Item {
    std::uint32_t slot;
    std::uint32_t offset;
    std::uint32_t length;
  };

  std::string_view TextOf(const Item& item) const {
    const bool borrowed = (item.length & kBorrowed) != 0;
    const char* base = borrowed ? borrowed_->data() : own_.data();
    return {base + item.offset, item.length & ~kBorrowed};
  }

  const Item* Find(std::int64_t n) const {
    if (n < 0 || n > column_limits::kMaxSlot || items_.empty()) return nullptr;
    const auto slot = static_cast<std::uint32_t>(n);
    const Item* end = items_.data() + items_.size();
    const Item* it = std::lower_bound(
        items_.data(), end, slot, [](const Item& item, std::uint32_t s) { return item.slot < s; });
    return it != end && it->slot == slot ? it : nullptr;
  }

  void CopyBorrowed() {
    if (!borrowed_) return;
    struct Use {
      std::uint32_t offset, length, item;
    };
    std::vector<Use> uses;
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].length & kBorrowed)
        uses.push_back(
            {items_[i].offset, items_[i].length & ~kBorrowed, static_cast<std::uint32_t>(i)});
    std::sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) {
      return a.offset != b.offset ? a.offset < b.offset : a.length < b.length;
    });
    const auto isNew = [&](std::size_t i) {
      return i == 0 || uses[i].offset != uses[i - 1].offset || uses[i].length != uses[i - 1].length;
    };
    std::size_t shown = 0;
    for (std::size_t i = 0; i < uses.size(); ++i)
      if (isNew(i)) shown += uses[i].length;
    if (own_.size() + shown > column_limits::kMaxBytes) Raise(err::kOutOfStringSpace);
    own_.EnsureCapacity(own_.size() + shown);
    std::uint32_t copied = 0;
    for (std::size_t i = 0; i < uses.size(); ++i) {
      const Use& use = uses[i];
      if (isNew(i)) {
        copied = static_cast<std::uint32_t>(own_.size());
        own_.append(borrowed_->data() + use.offset, use.length);
      }
      items_[use.item].offset = copied;
      items_[use.item].length = use.length;
    }
    borrowed_.reset();
  }

  void Put(std::int64_t n, std::uint32_t offset, std::uint32_t length) {
    const auto slot = static_cast<std::uint32_t>(n);
    const Item item{slot, offset, length};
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

  TextBytes own_;
  std::shared_ptr<const TextBytes> borrowed_;
  PodArray<Item> items_;
};

}  // namespace dov
