// What the browser shows: the entry under the highlight bar, the bar's row,
// and the end of the window of 21 entries. All three are 0 until the
// browser screen gives them their starting values; only the navigation keys
// change them afterwards.
#pragma once

#include <cstdint>

namespace dov {

struct ViewState {
  std::int64_t selected = 0;      // the entry whose description the bar shows and F2 edits
  std::int64_t highlightRow = 0;  // the bar's screen row, 3 to 23
  std::int64_t windowEnd = 0;     // rows 3 to 23 show entries windowEnd - 23 to windowEnd - 3
  bool operator==(const ViewState&) const = default;
};

}  // namespace dov
