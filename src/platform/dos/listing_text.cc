// The text of the listing: its entry lines with their dates and times, its
// footers and section headers, and the keys its short names sort by.
//
// An entry line is 39 characters: the short name in columns 1-8 and its
// extension in 10-12; the size right-aligned in 13-22 (9999999999 for more
// than ten digits) or "<DIR>" in 14-18; the modification date MM-DD-YY in
// local time in 24-31; the time in 34-39 on a 12-hour clock ("12:05a",
// " 4:47p").
//
// Entry lines are made without a text per entry: the short names are fixed
// DosNames, the date and time come from a text made once per local day (a
// day on which the clock's offset changes is made from the local time of
// each entry), and the size is written by hand.
#include "platform/dos/listing_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace dov {

namespace {

constexpr std::int64_t kLargestShownSize = 9999999999LL;
constexpr std::int64_t kLargestShownTotal = 999999999999999LL;

// ------------------------------------------------------------ entry lines

void Padded(std::string_view text, std::size_t width, char* out) {
  const std::size_t n = std::min(text.size(), width);
  std::memcpy(out, text.data(), n);
  std::memset(out + n, ' ', width - n);
}

// The size right-aligned in 10 columns, or " <DIR>    ".
void SizeField(bool isDirectory, std::int64_t size, char* out) {
  if (isDirectory) {
    std::memcpy(out, " <DIR>    ", 10);
    return;
  }
  std::int64_t v = std::min(size, kLargestShownSize);
  if (v < 0) {
    char field[32];
    std::snprintf(field, sizeof field, "%10lld", static_cast<long long>(v));
    std::memcpy(out, field, 10);
    return;
  }
  int i = 9;
  do {
    out[i--] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0 && i >= 0);
  while (i >= 0) out[i--] = ' ';
}

}  // namespace

std::size_t LocalTimes::Write(std::time_t t, char* out) {
  if (!(haveDay_ && t >= dayStart_ && t - dayStart_ < 86400)) {
    std::tm tm{};  // all 0 when the time has no local time
    const bool known = localtime_r(&t, &tm) != nullptr;
    char date[40];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", tm.tm_mon + 1, tm.tm_mday,
                  (tm.tm_year + 1900) % 100);
    if (!known || !CacheDay(t, tm, date)) return WriteFrom(tm, date, std::strlen(date), out);
  }
  const auto seconds = static_cast<int>(t - dayStart_);
  std::tm tm{};
  tm.tm_hour = seconds / 3600;
  tm.tm_min = seconds / 60 % 60;
  return WriteFrom(tm, date_, 8, out);
}

bool LocalTimes::CacheDay(std::time_t t, const std::tm& tm, const char* date) {
  haveDay_ = false;
  if (std::strlen(date) != 8) return false;
  const std::time_t start = t - (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
  const std::time_t last = start + 86399;
  std::tm first{}, end{};
  if (!localtime_r(&start, &first) || !localtime_r(&last, &end)) return false;
  if (first.tm_hour != 0 || first.tm_min != 0 || first.tm_sec != 0 || end.tm_hour != 23 ||
      end.tm_min != 59 || end.tm_sec != 59 || first.tm_mday != tm.tm_mday ||
      end.tm_mday != tm.tm_mday || first.tm_gmtoff != tm.tm_gmtoff || end.tm_gmtoff != tm.tm_gmtoff)
    return false;
  dayStart_ = start;
  std::memcpy(date_, date, 9);
  haveDay_ = true;
  return true;
}

std::size_t LocalTimes::WriteFrom(const std::tm& tm, const char* date, std::size_t dateLength,
                                  char* out) {
  const int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  if (dateLength == 8) {  // by hand
    std::memcpy(out, date, 8);
    out[8] = out[9] = ' ';
    out[10] = hour >= 10 ? '1' : ' ';
    out[11] = static_cast<char>('0' + hour % 10);
    out[12] = ':';
    out[13] = static_cast<char>('0' + tm.tm_min / 10);
    out[14] = static_cast<char>('0' + tm.tm_min % 10);
    out[15] = tm.tm_hour < 12 ? 'a' : 'p';
    return 16;
  }
  const int n = std::snprintf(out, kRoom, "%s  %2d:%02d%c", date, hour, tm.tm_min,
                              tm.tm_hour < 12 ? 'a' : 'p');
  return std::min(static_cast<std::size_t>(n), kRoom - 1);
}

// This thread's dates, forgotten at the start of every listing.
LocalTimes& TimesFor(std::uint64_t listing) {
  thread_local LocalTimes times;
  thread_local std::uint64_t forListing = 0;
  if (forListing != listing) {
    times.Forget();
    forListing = listing;
  }
  return times;
}

std::size_t WriteEntryLine(char* line, std::string_view base, std::string_view ext,
                           bool isDirectory, std::int64_t size, std::time_t mtime,
                           LocalTimes& times) {
  Padded(base, 8, line);
  line[8] = ' ';
  Padded(ext, 3, line + 9);
  SizeField(isDirectory, size, line + 12);
  line[22] = ' ';
  std::size_t length = 23 + times.Write(mtime, line + 23);
  line[length++] = '\r';
  line[length++] = '\n';
  return length;
}

std::string EntryLine(const DosName& name, bool isDirectory, std::int64_t size, std::time_t mtime) {
  LocalTimes times;
  char line[kLongestEntryLine];
  const std::size_t length =
      WriteEntryLine(line, name.Base(), name.Ext(), isDirectory, size, mtime, times);
  return std::string(line, length - 2);  // without CR LF
}

std::string FooterLine(std::int64_t count, std::int64_t bytes) {
  char line[80];
  std::snprintf(line, sizeof line, "%9lld file(s)%15lld bytes", static_cast<long long>(count),
                static_cast<long long>(std::min(bytes, kLargestShownTotal)));
  return line;
}

std::string FreeBytesLine(std::int64_t bytes) {
  char line[80];
  std::snprintf(line, sizeof line, "%30lld bytes free", static_cast<long long>(bytes));
  return line;
}

}  // namespace dov
