// Rows, columns and counts as the console takes them: whole numbers that fit
// an int. A number that does not is off the screen, error 5, as the console
// itself answers for a row or column out of its range.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/pc/dos_error.h"

namespace dov {

inline int ScreenNumber(std::int64_t value) {
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    Raise(err::kIllegalFunctionCall);
  return static_cast<int>(value);
}

// A coordinate given as a number: single precision, rounded to the nearest
// whole number, ties to even.
inline int ScreenNumber(double value) {
  float single = static_cast<float>(value);
  if (!std::isfinite(single)) Raise(err::kIllegalFunctionCall);
  float whole = std::nearbyint(single);
  if (whole < -2147483648.0f || whole >= 2147483648.0f) Raise(err::kIllegalFunctionCall);
  return static_cast<int>(whole);
}

}  // namespace dov
