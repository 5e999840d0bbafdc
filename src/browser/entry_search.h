// The browser's find: the next entry, after the bar and round past the end,
// whose text or description holds a typed text, letters in either case.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "index/entry_table.h"
#include "platform/pc/text.h"

namespace dov {

// A typed text to look for, folded once; In() tells whether a text holds it.
// Letters match in either case: the upper and lower case pairs of code
// page 437 (a and A, ä and Ä, ...). Finding allocates nothing.
class TextMatcher {
 public:
  explicit TextMatcher(std::string_view wanted);
  bool In(std::string_view text) const { return In(text, text.data() + text.size()); }
  // The same, reading ahead up to `readable` (at or past the text's end):
  // the bytes there are read but never matched.
  bool In(std::string_view text, const char* readable) const;

 private:
  bool RestAt(const unsigned char* at) const;

  Text folded_;              // the wanted text in upper case
  unsigned char first_;      // its first character, in upper case
  unsigned char firstAlt_;   // the other character that folds to first_ (or first_ itself)
  unsigned char second_;     // its second character in upper case (0 for a text of one)
  unsigned char secondAlt_;  // the other character that folds to second_
};

// The upper case of a code page 437 code, as the folding of TextMatcher
// uses it.
unsigned char FoldCase(unsigned char code);

// The entry that a find of `wanted` stops at: the first of the entries after
// `selected` up to the last one (entryCount - 1), then from entry 1 up to
// `selected` itself, whose entry text or description holds `wanted`; 0 when
// none does (or `wanted` is empty).
std::int64_t FindEntry(const EntryTable& entries, std::int64_t selected, std::string_view wanted);

}  // namespace dov
