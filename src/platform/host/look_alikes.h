// Typed characters as code page 437 codes: a character's own code where the
// code page has it, else its look-alike's (dashes to "-", curly quotes to
// straight ones, an ellipsis to "..."), from the C library's
// transliteration (iconv's //TRANSLIT, in the locale's rules) and a few
// dashes it spells otherwise; none for a character without one.
//
// A look-alike is never a code below 32 or 127, and "?" stands only for a
// question mark (the C library writes it for a character it cannot
// transliterate). One LookAlikes belongs to one thread.
#pragma once

#include <iconv.h>

#include <string>

namespace dov {

class LookAlikes {
 public:
  LookAlikes();
  ~LookAlikes();
  LookAlikes(const LookAlikes&) = delete;
  LookAlikes& operator=(const LookAlikes&) = delete;

  // The codes that stand for ch, one or more; empty when none does.
  std::string CodesOf(char32_t ch);

 private:
  std::string Transliterated(char32_t ch);

  iconv_t toCp437_;
};

}  // namespace dov
