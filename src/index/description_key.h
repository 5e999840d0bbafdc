// The key that joins an entry with its description records: the first 12
// characters of the text, padded with blanks to 12 when the text is shorter.
//
// The description editor writes the key of a record as the entry's text as
// the list shows it, blank-padded to 12 characters. Padding both sides the
// same way lets an entry shorter than 12 characters ("ANNA\") find the
// records written for it. Every key of 12 characters compares exactly as the
// first 12 bytes of the text; keys are still compared byte for byte (no case
// folding, no trimming of leading blanks). One consequence: texts whose
// first 12 characters differ only by trailing blanks (one of them shorter
// than 12 characters, "ANNA\" and "ANNA\ ") have the same key.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace dov {

struct DescriptionKey {
  static constexpr std::size_t kLength = 12;
  std::array<char, kLength> bytes{};

  static DescriptionKey Of(std::string_view text) {
    DescriptionKey key;
    if (text.size() >= kLength) {
      std::memcpy(key.bytes.data(), text.data(), kLength);
    } else {
      key.bytes.fill(' ');
      if (!text.empty()) std::memcpy(key.bytes.data(), text.data(), text.size());
    }
    return key;
  }
  std::string_view view() const { return {bytes.data(), bytes.size()}; }
  bool operator==(const DescriptionKey&) const = default;
};

}  // namespace dov
