// UTF-8, the host's encoding of names and of the terminal's text: a code
// point written as its one to four bytes, and read back at once or a byte
// at a time. Only well-formed characters are read: a lead byte 0xC2 to 0xF4
// and its continuation bytes, never an overlong form, a surrogate (U+D800
// to U+DFFF) or a code point past U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dov {

inline void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Reads UTF-8 one byte at a time, for bytes that come in pieces.
class Utf8Decoder {
 public:
  enum class Step {
    kChar,  // the byte ends a character (an ASCII byte is one): character()
    kMore,  // the byte begins a character or goes on with it
    kBad,   // the byte begins none (a continuation byte, 0xC0, 0xC1, 0xF5 to 0xFF)
    kCut,   // the byte cannot go on with the character begun, which is dropped;
            // the byte itself is not read: Take it again
  };

  Step Take(std::uint8_t byte) {
    if (left_ > 0) {
      if (byte < low_ || byte > high_) {
        left_ = 0;
        return Step::kCut;
      }
      cp_ = (cp_ << 6) | (byte & 0x3F);
      low_ = 0x80, high_ = 0xBF;
      return --left_ == 0 ? Step::kChar : Step::kMore;
    }
    cp_ = byte;
    if (byte < 0x80) return Step::kChar;
    if (byte < 0xC2 || byte > 0xF4) return Step::kBad;
    left_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    cp_ = byte & (0x3F >> left_);
    // The first continuation byte's range keeps out the overlong forms, the
    // surrogates and what lies past U+10FFFF.
    low_ = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
    high_ = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
    return Step::kMore;
  }
  // A character has begun and not ended; left() of its bytes are to come.
  bool begun() const { return left_ > 0; }
  int left() const { return left_; }
  char32_t character() const { return cp_; }
  void Reset() { left_ = 0; }

 private:
  char32_t cp_ = 0;
  int left_ = 0;  // continuation bytes still to come
  std::uint8_t low_ = 0x80;
  std::uint8_t high_ = 0xBF;
};

// The character at the start of bytes: its length in bytes (1 to 4), with
// the character in cp; 0 when no well-formed character begins there.
inline std::size_t DecodeUtf8(std::string_view bytes, char32_t& cp) {
  if (bytes.empty()) return 0;
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  Utf8Decoder decoder;
  if (decoder.Take(lead) != Utf8Decoder::Step::kMore) return 0;
  const std::size_t length = 1 + static_cast<std::size_t>(decoder.left());
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (decoder.Take(static_cast<std::uint8_t>(bytes[i])) == Utf8Decoder::Step::kCut) return 0;
  }
  cp = decoder.character();
  return length;
}

}  // namespace dov
