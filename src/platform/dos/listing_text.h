// The text of the listing: its entry lines with their dates and times, its
// footers and section headers, and the keys its short names sort by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/dos/short_names.h"
#include "platform/pc/text.h"

namespace dov {

// "MM-DD-YY  hh:mmx" for a time, from a text made once per local day. Each
// listing starts afresh (the time zone may have changed).
class LocalTimes {
 public:
  // Room for the text; it is 16 characters but for years before -9.
  static constexpr std::size_t kRoom = 48;

  // Writes the text; its length.
  std::size_t Write(std::time_t t, char* out);

  void Forget() { haveDay_ = false; }

 private:
  // Keeps the day of t when every second of it has the same offset.
  bool CacheDay(std::time_t t, const std::tm& tm, const char* date);
  static std::size_t WriteFrom(const std::tm& tm, const char* date, std::size_t dateLength,
                               char* out);

  bool haveDay_ = false;
  std::time_t dayStart_ = 0;
  char date_[9] = {};
};

// This thread's dates, forgotten at the start of every listing (each
// listing has a number of its own).
LocalTimes& TimesFor(std::uint64_t listing);

inline constexpr std::size_t kEntryLineRoom = 39;  // an entry line, but for a year before -9

// An entry line with its CR LF, the most it takes, and what it takes but
// for a year before -9.
inline constexpr std::size_t kLongestEntryLine = 23 + LocalTimes::kRoom + 2;
inline constexpr std::size_t kEntryLineBytes = kEntryLineRoom + 2;

// An entry line and CR LF into out (room for kLongestEntryLine); its length.
std::size_t WriteEntryLine(char* out, std::string_view base, std::string_view ext, bool isDirectory,
                           std::int64_t size, std::time_t mtime, LocalTimes& times);

// One entry line (39 characters), made as the listing makes its lines in
// place; only the tests of the columns call it, and it widens no class.
std::string EntryLine(const DosName& name, bool isDirectory, std::int64_t size, std::time_t mtime);
// "%9d file(s)%15d bytes".
std::string FooterLine(std::int64_t count, std::int64_t bytes);
// The free bytes, right-aligned in 30 columns, and " bytes free".
std::string FreeBytesLine(std::int64_t bytes);

// The header line of a folder's section.
inline constexpr std::string_view kHeaderPrefix = " Directory of ";

// Does the header line of the folder of a DOS path fit in a text?
inline bool HeaderFits(std::string_view dosPath) {
  return kHeaderPrefix.size() + dosPath.size() <= kMaxText;
}

// The short name's bytes as numbers that compare as the texts do (the base
// when it has at most 8 characters, shorter ones padded with 0).
template <class Key>
Key BytesAsNumber(std::string_view bytes, std::size_t width) {
  Key key = 0;
  for (std::size_t i = 0; i < width; ++i)
    key = static_cast<Key>(key << 8) | (i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0);
  return key;
}

inline std::uint64_t BaseKey(const DosName& d) { return BytesAsNumber<std::uint64_t>(d.Base(), 8); }
inline std::uint32_t ExtKey(const DosName& d) { return BytesAsNumber<std::uint32_t>(d.Ext(), 3); }

// The names are unique in a folder, so the keys decide every comparison of
// /o, and they are sorted as numbers where every name has at most 8
// characters before its dot.
struct SortItem {
  static constexpr std::uint32_t kFile = 1u << 31;
  std::uint64_t base;
  std::uint32_t ext;  // with kFile for a file
  std::uint32_t index;
  bool operator<(const SortItem& b) const {
    if ((ext ^ b.ext) & kFile) return b.ext & kFile;
    if (base != b.base) return base < b.base;
    return ext < b.ext;
  }
};

}  // namespace dov
