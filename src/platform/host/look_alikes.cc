/*
 * Looks a character up in the fixed table first, then tries the dash rule, and asks iconv last, so
 * a character's own code wins over a look-alike. The one conversion descriptor lives as long as
 * the object and is reset before each use. When neither conversion can be opened, the table and
 * the dashes still work.
 */
#include "platform/host/look_alikes.h"

#include <cerrno>

#include "platform/pc/cp437.h"

namespace dov {

namespace {

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

// Dashes and minus signs: the C library makes "--" of some of them.
bool IsDash(char32_t ch) {
  return (ch >= 0x2010 && ch <= 0x2015) || ch == 0x2212 || ch == 0xFE58 || ch == 0xFE63 ||
         ch == 0xFF0D;
}

bool IsQuestionMark(char32_t ch) { return ch == U'?' || ch == 0xFF1F || ch == 0xFE56; }

}  // namespace

LookAlikes::LookAlikes() {
  toCp437_ = iconv_open("IBM437//TRANSLIT", "UTF-32LE");
  if (toCp437_ == kNoConversion) toCp437_ = iconv_open("ASCII//TRANSLIT", "UTF-32LE");
}

LookAlikes::~LookAlikes() {
  if (toCp437_ != kNoConversion) iconv_close(toCp437_);
}

std::string LookAlikes::CodesOf(char32_t ch) {
  if (auto code = UnicodeToCp437(ch)) return std::string(1, static_cast<char>(*code));
  if (ch < 0xA0) return {};  // controls
  if (IsDash(ch)) return "-";
  std::string codes = Transliterated(ch);
  if (codes == "?" && !IsQuestionMark(ch)) return {};
  // One control code among the results refuses the whole character, not just that code.
  for (char c : codes) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) return {};
  }
  return codes;
}

std::string LookAlikes::Transliterated(char32_t ch) {
  if (toCp437_ == kNoConversion || ch > 0x10FFFF) return {};
  // Low byte first whatever the host's byte order, as UTF-32LE asks: U+2026 becomes 26 20 00 00.
  const unsigned char in[4] = {static_cast<unsigned char>(ch), static_cast<unsigned char>(ch >> 8),
                               static_cast<unsigned char>(ch >> 16),
                               static_cast<unsigned char>(ch >> 24)};
  char out[16];
  char* inAt = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
  std::size_t inLeft = sizeof in;
  char* outAt = out;
  std::size_t outLeft = sizeof out;
  iconv(toCp437_, nullptr, nullptr, nullptr, nullptr);  // a fresh state for each character
  const std::size_t done = iconv(toCp437_, &inAt, &inLeft, &outAt, &outLeft);
  // A result longer than out makes iconv fail, so it gives no codes rather than its first part.
  if (done == static_cast<std::size_t>(-1) || inLeft != 0) return {};
  return std::string(out, static_cast<std::size_t>(outAt - out));
}

}  // namespace dov
