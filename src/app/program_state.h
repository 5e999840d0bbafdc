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
#include <vector>

#include "platform/text.h"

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

struct ListingTable {
  TextTable slots{1001};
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
