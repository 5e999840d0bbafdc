// Texts are byte strings in code page 437 of at most 32767 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/dos_error.h"

namespace dov {

using Text = std::string;

inline constexpr std::size_t kMaxText = 32767;

// n copies of ch; empty for n == 0, error 5 for a negative n, error 14 for
// a text longer than the longest text.
inline Text RunOf(long long n, char ch) {
  if (n < 0) Raise(err::kIllegalFunctionCall);
  if (static_cast<unsigned long long>(n) > kMaxText) Raise(err::kOutOfStringSpace);
  return Text(static_cast<std::size_t>(n), ch);
}

inline Text Chr(int code) { return Text(1, static_cast<char>(static_cast<unsigned char>(code))); }

}  // namespace dov
