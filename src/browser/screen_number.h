// Rows, columns and counts as the console takes them: whole numbers that fit
// an int. A number that does not is off the screen, error 5, as the console
// itself answers for a row or column out of its range.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/pc/dos_error.h"

namespace dov {

inline int ScreenNumber(std::int64_t value) {
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    Raise(err::kIllegalFunctionCall);
  return static_cast<int>(value);
}

}  // namespace dov
