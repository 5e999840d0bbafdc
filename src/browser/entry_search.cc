// The find over the entries. A million entries are looked at in a few
// milliseconds: the wanted text is folded to upper case once, each text is
// scanned sixteen places at a time for its first two characters (each in
// either case), and only there is the rest compared, through a table of
// upper cases. A block may read past the end of a text into the texts after
// it in the column's buffer, never past the buffer's end. The descriptions, which few entries have,
// are walked in the order of their entry numbers; the entry texts are looked at only up to the
// first entry whose description matched.
#include "browser/entry_search.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos/short_names.h"

namespace dov {

namespace {

struct FoldTable {
  std::array<unsigned char, 256> upper{};
  FoldTable() {
    for (int c = 0; c < 256; ++c) upper[c] = DosUpper(static_cast<std::uint8_t>(c));
  }
};

const FoldTable& Folds() {
  static const FoldTable table;
  return table;
}

}  // namespace

unsigned char FoldCase(unsigned char code) { return Folds().upper[code]; }

TextMatcher::TextMatcher(std::string_view wanted) : folded_(wanted) {
  const FoldTable& folds = Folds();
  for (char& ch : folded_) ch = static_cast<char>(folds.upper[static_cast<unsigned char>(ch)]);
  const auto other = [&](unsigned char upper) {
    for (int c = 0; c < 256; ++c) {
      if (c != upper && folds.upper[c] == upper) return static_cast<unsigned char>(c);
    }
    return upper;
  };
  first_ = folded_.empty() ? 0 : static_cast<unsigned char>(folded_[0]);
  firstAlt_ = other(first_);
  second_ = folded_.size() < 2 ? 0 : static_cast<unsigned char>(folded_[1]);
  secondAlt_ = other(second_);
}

bool TextMatcher::RestAt(const unsigned char* at) const {
  const auto& upper = Folds().upper;
  const auto* want = reinterpret_cast<const unsigned char*>(folded_.data());
  for (std::size_t i = 1; i < folded_.size(); ++i) {
    if (upper[at[i]] != want[i]) return false;
  }
  return true;
}

bool TextMatcher::In(std::string_view text, const char* readable) const {
  const std::size_t m = folded_.size();
  const std::size_t n = text.size();
  if (m == 0) return true;
  if (m > n) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = reinterpret_cast<const unsigned char*>(readable);
  const std::size_t last = n - m;  // the last place the text can start
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen places at a time: where the first character is (in either case)
  // and, for a text of two or more, the second one after it. The bytes past
  // the text that a block reads (up to `readable`) only give places past
  // `last`, which are masked off.
  const __m128i first = _mm_set1_epi8(static_cast<char>(first_));
  const __m128i firstAlt = _mm_set1_epi8(static_cast<char>(firstAlt_));
  const __m128i second = _mm_set1_epi8(static_cast<char>(second_));
  const __m128i secondAlt = _mm_set1_epi8(static_cast<char>(secondAlt_));
  const std::size_t reach = m >= 2 ? 17 : 16;  // bytes a block reads
  for (; i <= last && static_cast<std::size_t>(end - (p + i)) >= reach; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, first), _mm_cmpeq_epi8(block, firstAlt));
    if (m >= 2) {
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      hits = _mm_and_si128(
          hits, _mm_or_si128(_mm_cmpeq_epi8(next, second), _mm_cmpeq_epi8(next, secondAlt)));
    }
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (last - i < 15) mask &= (2u << (last - i)) - 1;
    while (mask != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (RestAt(p + at)) return true;
      mask &= mask - 1;
    }
  }
#endif
  const auto& upper = Folds().upper;
  for (; i <= last; ++i) {
    if (upper[p[i]] == first_ && RestAt(p + i)) return true;
  }
  return false;
}

namespace {

// The first entry from `from` to `to` (both included) whose text or
// description holds the wanted text, or 0.
std::int64_t FirstIn(const EntryTable& entries, const TextMatcher& matcher, std::int64_t from,
                     std::int64_t to) {
  if (from > to) return 0;
  const auto holds = [&](std::string_view text, const char* readable) {
    return matcher.In(text, readable);
  };
  const std::int64_t described = entries.description.FirstWritten(from, to, holds);
  const std::int64_t textsTo = described > 0 ? described - 1 : to;
  const std::int64_t texted = entries.entryText.FirstMatching(from, textsTo, holds);
  if (texted > 0) return texted;
  return described > 0 ? described : 0;
}

}  // namespace

std::int64_t FindEntry(const EntryTable& entries, std::int64_t selected, std::string_view wanted) {
  const std::int64_t last = entries.entryCount - 1;
  if (wanted.empty() || last < 1) return 0;
  const TextMatcher matcher(wanted);
  // The bar may stand past the last entry: then the find starts at entry 1.
  const std::int64_t start = selected >= 1 && selected < last ? selected + 1 : 1;
  if (const std::int64_t k = FirstIn(entries, matcher, start, last)) return k;
  return FirstIn(entries, matcher, 1, start - 1);
}

}  // namespace dov
