// All tables of the program, in one state object that every phase receives.
// The tables keep the numbering of the PC program (slot 0 is never used) and
// grow past their first capacities instead of failing: slots 1 to 1000 are
// filled exactly as before, and later slots follow the same rules.
//
// Counters and indexes are 64-bit integers. The PC program held them as
// single-precision values; for every value that it could reach the two are
// the same, and integers keep counting exactly past 16,777,216 (a listing of
// a million files has more bytes than that).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "browser/list_paint.h"
#include "platform/pc/text.h"

namespace dov {

// A table of texts numbered from 0 that grows when a slot past its end is
// written. Reading a slot past the end gives an empty text.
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

struct EntryTable {
  TextTable entryText{1002};
  TextTable description{501};
  std::int64_t entryCount = 0;  // the first free entry
};

struct ViewState {
  std::int64_t selected = 0;
  std::int64_t highlightRow = 0;
  std::int64_t windowEnd = 0;
  bool operator==(const ViewState&) const = default;
};

struct RunError {
  int errorNumber = 0;
  Text deviceText;  // the most recent critical device error of the run
};

struct ProgramState {
  std::array<Text, 11> configLines{};  // slot 1 UsersPath, slot 2 StatusText
  ListingTable listing;
  EntryTable entries;
  TextTable descriptionRecords{501};
  std::int64_t recordCount = 0;
  ViewState view;
  ListPaint listPaint;  // what the list window painted (browser)
  std::int64_t progressPosition = 0;

  bool errorTrapArmed = false;
  bool inErrorTrap = false;
  // The F2 handler may start only while the browser waits for a key.
  bool browserWaiting = false;
  RunError runError;

  const Text& UsersPath() const { return configLines[1]; }
  const Text& StatusText() const { return configLines[2]; }
};

}  // namespace dov
