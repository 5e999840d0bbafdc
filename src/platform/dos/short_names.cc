#include "platform/dos/short_names.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/pc/cp437.h"

namespace dov {

namespace {

constexpr char kReplacement = '_';

// One character of a UTF-8 text: its code point and its length in bytes, or
// nothing for a byte that does not begin a valid sequence.
std::optional<std::pair<char32_t, std::size_t>> DecodeUtf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t first = byte(at);
  std::size_t length;
  char32_t cp;
  char32_t least;
  if (first < 0x80) return std::pair<char32_t, std::size_t>{first, 1};
  if ((first & 0xE0) == 0xC0) {
    length = 2, cp = first & 0x1F, least = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3, cp = first & 0x0F, least = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4, cp = first & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::pair<char32_t, std::size_t>{cp, length};
}

void AppendUtf8(std::string& out, char32_t cp) {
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

bool AllowedInDosName(std::uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128) return true;
  static constexpr std::string_view kSigns = "!#$%&'()-@^_{}~`";
  return kSigns.find(static_cast<char>(c)) != std::string_view::npos;
}

// A host name after the conversion, before it is cut into 8.3.
struct Converted {
  std::string base;  // the part before the last dot
  std::string ext;   // the part after it
  bool fits = false;
};

Converted Convert(std::string_view hostName) {
  std::string name;
  for (char ch : HostNameToCp437(hostName)) {
    std::uint8_t c = DosUpper(static_cast<std::uint8_t>(ch));
    if (c == ' ') continue;
    if (c != '.' && !AllowedInDosName(c)) c = kReplacement;
    name.push_back(static_cast<char>(c));
  }
  Converted out;
  const std::size_t lastDot = name.rfind('.');
  const bool hasDot = lastDot != std::string::npos;
  out.base = hasDot ? name.substr(0, lastDot) : name;
  out.ext = hasDot ? name.substr(lastDot + 1) : std::string();
  const bool oneDot = std::count(name.begin(), name.end(), '.') <= 1;
  out.fits = oneDot && !out.base.empty() && out.base.size() <= 8 && out.ext.size() <= 3;
  std::replace(out.base.begin(), out.base.end(), '.', kReplacement);
  return out;
}

}  // namespace

std::string HostNameToCp437(std::string_view hostName) {
  std::string out;
  out.reserve(hostName.size());
  for (std::size_t at = 0; at < hostName.size();) {
    auto decoded = DecodeUtf8(hostName, at);
    if (!decoded) {
      out.push_back(kReplacement);
      ++at;
      continue;
    }
    auto [cp, length] = *decoded;
    at += length;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (auto code = UnicodeToCp437(cp); code && *code >= 128) {
      out.push_back(static_cast<char>(*code));
    } else {
      out.push_back(kReplacement);
    }
  }
  return out;
}

std::string Cp437ToHostName(std::string_view dosName) {
  std::string out;
  out.reserve(dosName.size());
  for (char ch : dosName) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (c < 128)
      out.push_back(ch);
    else
      AppendUtf8(out, Cp437ToUnicode(c));
  }
  return out;
}

std::uint8_t DosUpper(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
  switch (c) {
    case 0x81:
      return 0x9A;  // u with diaeresis
    case 0x82:
      return 0x90;  // e acute
    case 0x84:
      return 0x8E;  // a with diaeresis
    case 0x86:
      return 0x8F;  // a with ring
    case 0x87:
      return 0x80;  // c cedilla
    case 0x91:
      return 0x92;  // ae
    case 0x94:
      return 0x99;  // o with diaeresis
    case 0xA4:
      return 0xA5;  // n with tilde
    default:
      return c;
  }
}

std::string DosUpper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(DosUpper(static_cast<std::uint8_t>(ch)));
  return out;
}

std::vector<ShortName> MakeShortNames(const std::vector<std::string>& hostNames) {
  const std::size_t n = hostNames.size();
  std::vector<Converted> converted;
  converted.reserve(n);
  for (const std::string& name : hostNames) converted.push_back(Convert(name));

  // A form that fits is kept only when no other name of the folder has it.
  std::unordered_map<std::string, int> formCount;
  auto formOf = [](const Converted& c) { return c.ext.empty() ? c.base : c.base + "." + c.ext; };
  for (const Converted& c : converted)
    if (c.fits) ++formCount[formOf(c)];

  std::vector<ShortName> result(n);
  std::vector<bool> done(n, false);
  std::unordered_set<std::string> taken;
  for (std::size_t i = 0; i < n; ++i) {
    const Converted& c = converted[i];
    if (c.fits && formCount[formOf(c)] == 1) {
      result[i] = ShortName{c.base, c.ext};
      taken.insert(formOf(c));
      done[i] = true;
    }
  }

  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return hostNames[a] < hostNames[b]; });

  // The smallest free number of a stem only grows, as names are only added.
  std::unordered_map<std::string, unsigned long> nextNumber;
  for (std::size_t i : order) {
    if (done[i]) continue;
    const Converted& c = converted[i];
    const std::string stem = c.base.substr(0, 6);
    const std::string ext = c.ext.substr(0, 3);
    unsigned long& number = nextNumber[stem + '\0' + ext];
    if (number == 0) number = 1;
    for (;; ++number) {
      const std::string digits = std::to_string(number);
      const std::size_t room = digits.size() >= 7 ? 0 : 7 - digits.size();
      ShortName candidate{stem.substr(0, std::min<std::size_t>(6, room)) + "~" + digits, ext};
      if (taken.insert(candidate.Dotted()).second) {
        result[i] = std::move(candidate);
        break;
      }
    }
    ++number;
  }
  return result;
}

}  // namespace dov
