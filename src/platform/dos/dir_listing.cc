// The listing, in two parts: reading a folder into the text of its section
// (its entry lines, its count and bytes, and the subfolders to enter), and
// writing the sections in order with their headers, footers and totals.
// With /s the folders are read on the threads of a DirWalk, and the calling
// thread writes every line, in exactly the order of a walk of one folder
// after another; without /s the one folder is read by the calling thread.
//
// Choices made here:
//  - "." and ".." show the folder's time as the folder above it showed it
//    (for the start folder, as a stat of it gives it); a folder's own stat is
//    not taken again.
//  - A folder counts as incomplete when it cannot be opened, when the read
//    of its names fails part way, or when one of its entries cannot be
//    looked at for another reason than being gone (for example, no search
//    permission). It is listed as far as it was read; the
//    listing reports how many folders were incomplete and the first of them
//    in listing order (ListingReport).
//  - With /s a folder whose header line (" Directory of " and its DOS
//    path) would be longer than the longest text, 32767 characters, is
//    neither listed nor entered: it is left out with everything below it
//    (all of it deeper still), and the listing reports how many such
//    folders it met and the host path of the first in listing order. Its
//    entry line in the folder above is listed as any other. So every header
//    line can be read back as a text, and the depth a tree can make the
//    walk go (each folder's path resolved from the root, and its header as
//    long as the path) stays bounded: at most 16,368 levels of one-letter
//    names below C:\KESTRUM\USERS.
//  - Entry lines are made without a text per entry: the names of a folder
//    go into one buffer, its short names are fixed DosNames, the date and
//    time come from a text made once per local day (a day on which the
//    clock's offset changes is made from the local time of each entry), and
//    the size is written by hand.
//
// The directory listing of the interpreter's dir command.
//
// Layout (every line goes to a LineSink; into a file each ends with CR LF):
//   an empty line, " Volume in drive C has no label",
//   " Volume Serial Number is 1A2B-3C4D", then one section per folder:
//   an empty line (not before the first), " Directory of C:\KESTRUM\USERS"
//   (short names in capitals), an empty line, the entry lines, and the
//   footer "%9d file(s)%15d bytes" (the count of the entries listed, "." and
//   ".." included; the sum of the file sizes).
//   Without /s the footer is followed by the free bytes of the drive,
//   right-aligned in 30 columns, and " bytes free"; with /s the end is an
//   empty line, "Total files listed:", the totals in the footer's format and
//   the free bytes line.
// An entry line is 39 characters: the short name in columns 1-8 and its
// extension in 10-12; the size right-aligned in 13-22 (9999999999 for more
// than ten digits) or "<DIR>" in 14-18; the modification date MM-DD-YY in
// local time in 24-31; the time in 34-39 on a 12-hour clock ("12:05a",
// " 4:47p"). "." and ".." begin every folder's section but the root's, both
// with the folder's own time.
//
// Order: without /o the host folder's own order; with /o (/ogn) the folders
// first, then the files, each by short name; "." and ".." always come first.
// /s lists each folder's subfolders after it, each followed at once by its
// own (depth first), in the order they are listed in.
//
// Names beginning with "." are hidden: never listed and never entered. A
// section with no entry to list is left out with /s; when nothing at all is
// listed the listing says "File not found".
//
// With /s the folders may be read ahead on threads (DirWalk) and the
// listing is written by the calling thread alone, line for line the same as
// a walk of one folder after another; a bounded amount of memory is held
// ahead at a time. A folder that cannot be read is listed as empty ("." and ".."
// only), and one whose read fails part way with the entries read until
// then, without a message; an entry that is gone by the time it is looked
// at, or cannot be looked at, is left out. The listing reports such
// folders to its caller (ListingReport). Symbolic links are
// listed as files (with the link's own size and time) and never followed,
// so no loop of links can make the walk loop. The file the listing is
// written into is shown as it was when it was opened (size 0 for a new
// one), as the PC shows a file that is still open.
//
// A caller that gives a ListingObserver is handed every section as it is
// written, with the host names behind its entry lines (and only then are
// they kept).
#include "platform/dos/dir_listing.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/dos/dir_walk.h"
#include "platform/dos/dos_path.h"
#include "platform/pc/text.h"

namespace dov {

namespace {

constexpr std::int64_t kLargestShownSize = 9999999999LL;
constexpr std::int64_t kLargestShownTotal = 999999999999999LL;

// ------------------------------------------------------------ dates

// "MM-DD-YY  hh:mmx" for a time, from a text made once per local day. Each
// listing starts afresh (the time zone may have changed).
class LocalTimes {
 public:
  // Room for the text; it is 16 characters but for years before -9.
  static constexpr std::size_t kRoom = 48;

  // Writes the text; its length.
  std::size_t Write(std::time_t t, char* out) {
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

  void Forget() { haveDay_ = false; }

 private:
  // Keeps the day of t when every second of it has the same offset.
  bool CacheDay(std::time_t t, const std::tm& tm, const char* date) {
    haveDay_ = false;
    if (std::strlen(date) != 8) return false;
    const std::time_t start = t - (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    const std::time_t last = start + 86399;
    std::tm first{}, end{};
    if (!localtime_r(&start, &first) || !localtime_r(&last, &end)) return false;
    if (first.tm_hour != 0 || first.tm_min != 0 || first.tm_sec != 0 || end.tm_hour != 23 ||
        end.tm_min != 59 || end.tm_sec != 59 || first.tm_mday != tm.tm_mday ||
        end.tm_mday != tm.tm_mday || first.tm_gmtoff != tm.tm_gmtoff ||
        end.tm_gmtoff != tm.tm_gmtoff)
      return false;
    dayStart_ = start;
    std::memcpy(date_, date, 9);
    haveDay_ = true;
    return true;
  }

  static std::size_t WriteFrom(const std::tm& tm, const char* date, std::size_t dateLength,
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

  bool haveDay_ = false;
  std::time_t dayStart_ = 0;
  char date_[9] = {};
};

std::atomic<std::uint64_t> gListingNumber{0};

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

constexpr std::size_t kEntryLineRoom = 39;  // an entry line, but for a year before -9

// An entry line and CR LF.
void AppendEntryLine(std::string& out, std::string_view base, std::string_view ext,
                     bool isDirectory, std::int64_t size, std::time_t mtime, LocalTimes& times) {
  char line[23 + LocalTimes::kRoom + 2];
  Padded(base, 8, line);
  line[8] = ' ';
  Padded(ext, 3, line + 9);
  SizeField(isDirectory, size, line + 12);
  line[22] = ' ';
  std::size_t length = 23 + times.Write(mtime, line + 23);
  line[length++] = '\r';
  line[length++] = '\n';
  out.append(line, length);
}

// ------------------------------------------------------------ a folder

// One name of a folder as the listing lists it (24 bytes, its short name
// beside it in a table of its own: a folder of many names costs little more
// than its listing text).
struct Entry {
  std::int64_t size = 0;
  std::time_t mtime = 0;
  std::uint32_t name = 0;  // its host name: index into the folder's names
  bool isDirectory : 1 = false;
  bool dot : 1 = false;  // "." or ".."
  bool hidden : 1 = false;
  bool missing : 1 = false;  // gone, or not to be looked at: left out
};
static_assert(sizeof(Entry) <= 24);

// May the entry be listed?
bool Shown(const Entry& e) { return !e.missing && !e.hidden; }

// Is the subfolder entered with /s?
bool Entered(const Entry& e) { return Shown(e) && e.isDirectory && !e.dot; }

// The short name's bytes as numbers that compare as the texts do (the base
// when it has at most 8 characters, shorter ones padded with 0).
template <class Key>
Key BytesAsNumber(std::string_view bytes, std::size_t width) {
  Key key = 0;
  for (std::size_t i = 0; i < width; ++i)
    key = static_cast<Key>(key << 8) | (i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0);
  return key;
}

std::uint64_t BaseKey(const DosName& d) { return BytesAsNumber<std::uint64_t>(d.Base(), 8); }
std::uint32_t ExtKey(const DosName& d) { return BytesAsNumber<std::uint32_t>(d.Ext(), 3); }

// The order of /o: folders first, then by short name.
bool SortsBefore(const Entry& a, const DosName& ad, const Entry& b, const DosName& bd) {
  if (a.isDirectory != b.isDirectory) return a.isDirectory;
  auto three = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  int c = ad.baseLength <= 8 && bd.baseLength <= 8 ? three(BaseKey(ad), BaseKey(bd))
                                                   : three(ad.Base(), bd.Base());
  if (c == 0) c = three(ExtKey(ad), ExtKey(bd));
  return c < 0;
}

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

// The order of entries[from..] by their keys, into order[from..]; false
// when a name is too long for them.
bool SortByKeys(const std::vector<Entry>& entries, const std::vector<DosName>& dos,
                std::size_t from, std::vector<SortItem>& items, std::vector<std::uint32_t>& order) {
  items.clear();
  for (std::size_t i = from; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.missing) continue;
    if (dos[i].baseLength > 8) return false;
    items.push_back({BaseKey(dos[i]), ExtKey(dos[i]) | (e.isDirectory ? 0 : SortItem::kFile),
                     static_cast<std::uint32_t>(i)});
  }
  std::sort(items.begin(), items.end());
  order.resize(from);
  for (const SortItem& item : items) order.push_back(item.index);
  return true;
}

void Sort(const std::vector<Entry>& entries, const std::vector<DosName>& dos, std::size_t from,
          std::vector<std::uint32_t>& order) {
  order.resize(from);
  for (std::size_t i = from; i < entries.size(); ++i)
    if (!entries[i].missing) order.push_back(static_cast<std::uint32_t>(i));
  std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(from), order.end(),
                   [&](std::uint32_t x, std::uint32_t y) {
                     return SortsBefore(entries[x], dos[x], entries[y], dos[y]);
                   });
}

void AppendChildDosPath(std::string& out, const std::string& parent, const DosName& name) {
  out += parent;
  if (out.empty() || out.back() != '\\') out.push_back('\\');
  name.AppendDotted(out);
}

// The header line of a folder's section.
constexpr std::string_view kHeaderPrefix = " Directory of ";

// Does the header line of the folder of a DOS path fit in a text?
bool HeaderFits(std::string_view dosPath) {
  return kHeaderPrefix.size() + dosPath.size() <= kMaxText;
}

// What the listing writes for a folder.
struct Section : FolderData {
  std::string lines;  // the entry lines, each with CR LF
  std::int64_t count = 0;
  std::int64_t bytes = 0;
  int error = 0;  // the first failure while the folder was read; 0: read whole
  // When observed: the host name of each entry line (none for "." and
  // ".."), each followed by a NUL, which no host name holds.
  std::string hostNames;
  // The subfolders left out because their header line would not fit, and
  // the host name of the first.
  std::int64_t tooDeep = 0;
  std::string firstTooDeepName;
};

// What one thread keeps from one folder to the next, unless a folder made
// it larger than kKeptScratchBytes: then it goes back after that folder.
struct ReadScratch {
  std::string names;  // the host names, one after another
  std::vector<std::uint32_t> nameStarts;
  std::vector<Entry> entries;  // "." and ".." first, then one per name
  std::vector<std::string_view> views;
  std::vector<DosName> dosNames;  // beside entries
  std::vector<SortItem> items;
  std::vector<std::uint32_t> order;  // the entries in listing order
  std::string statName;

  std::size_t Bytes() const {
    return names.capacity() + nameStarts.capacity() * sizeof(std::uint32_t) +
           entries.capacity() * sizeof(Entry) + views.capacity() * sizeof(std::string_view) +
           dosNames.capacity() * sizeof(DosName) + items.capacity() * sizeof(SortItem) +
           order.capacity() * sizeof(std::uint32_t) + statName.capacity();
  }
};

constexpr std::size_t kKeptScratchBytes = 1u << 20;
// What a name will cost, at most, once the folder's names are read: its
// view, short name and share of the short names' tables, or later its short
// name, sort item, place in the order and entry line.
constexpr std::size_t kBytesPerNameToCome =
    std::max(sizeof(std::string_view) + sizeof(DosName) + 72,
             sizeof(DosName) + sizeof(SortItem) + sizeof(std::uint32_t) + kEntryLineRoom + 2);
// How often the read of a folder tells the walk what it holds.
constexpr std::size_t kHoldEvery = 1024;
// A folder of more names than this is looked at in parts of kSharePart
// names past the first kShareFrom, on the threads that are free.
constexpr std::size_t kShareFrom = 4096;
constexpr std::size_t kSharePart = 2048;

ReadScratch& ThisThreadsScratch() {
  thread_local ReadScratch scratch;
  return scratch;
}

// What the calling thread kept for reading folders goes back once a
// listing is written.
struct ForgetScratchAtEnd {
  ~ForgetScratchAtEnd() {
    ThisThreadsScratch() = ReadScratch{};
    ForgetDosNameScratch();
  }
};

DosName DotName(const char* dots) {
  DosName name;
  name.baseLength = static_cast<std::uint8_t>(std::strlen(dots));
  std::memcpy(name.base, dots, name.baseLength);
  return name;
}

class SectionReader {
 public:
  SectionReader(FileSystem& fs, const DirOptions& options, const std::optional<HeldFile>& held,
                std::uint64_t listing, bool keepNames)
      : fs_(fs), options_(options), held_(held), listing_(listing), keepNames_(keepNames) {}

  void operator()(DirWalk::Folder& folder) const {
    ReadScratch& scratch = ThisThreadsScratch();
    struct ShrinkAfter {
      ReadScratch& scratch;
      ~ShrinkAfter() {
        if (scratch.Bytes() > kKeptScratchBytes) {
          scratch = ReadScratch{};
          ForgetDosNameScratch();
#if defined(__GLIBC__)
          // The allocator keeps the room of blocks this large for the
          // next ones, in each thread's arena: it goes back now.
          ::malloc_trim(0);
#endif
        }
      }
    } shrink{scratch};
    auto section = std::make_unique<Section>();
    std::vector<Entry>& entries = scratch.entries;
    entries.clear();
    const std::size_t from = folder.path.empty() ? 0 : 2;  // after "." and ".."
    if (from == 2) {
      for (int i = 0; i < 2; ++i) {
        Entry e;
        e.isDirectory = e.dot = true;
        e.mtime = folder.mtime;
        entries.push_back(e);
      }
    }
    Gather(folder, scratch, section->error);

    const std::size_t n = scratch.nameStarts.size();
    // The names are read: their short names, order and lines take room
    // for a while, held before they are made.
    if (n >= kHoldEvery) folder.Hold(scratch.Bytes() + n * kBytesPerNameToCome);
    scratch.views.resize(n);
    for (std::size_t i = 0; i < n; ++i) scratch.views[i] = NameOf(scratch, i);
    std::vector<DosName>& dos = scratch.dosNames;
    dos.resize(from + n);
    if (from == 2) {
      dos[0] = DotName(".");
      dos[1] = DotName("..");
    }
    MakeDosNames(scratch.views, dos.data() + from);
    for (std::size_t i = 0; i < n; ++i) entries[from + i].hidden = IsHiddenName(scratch.views[i]);
    // Not needed again for this folder: a large folder gives them back.
    if (n >= kHoldEvery) {
      scratch.views = {};
      ForgetDosNameScratch();
    }
    std::vector<std::uint32_t>& order = scratch.order;
    order.clear();
    for (std::size_t i = 0; i < from; ++i) order.push_back(static_cast<std::uint32_t>(i));
    if (options_.sorted) {
      if (!SortByKeys(entries, dos, from, scratch.items, order)) Sort(entries, dos, from, order);
    } else {
      for (std::size_t i = from; i < entries.size(); ++i)
        if (!entries[i].missing) order.push_back(static_cast<std::uint32_t>(i));
    }

    LocalTimes& times = TimesFor(listing_);
    std::string& lines = section->lines;
    lines.reserve(order.size() * (kEntryLineRoom + 2));
    for (std::uint32_t index : order) {
      const Entry& e = entries[index];
      if (!Shown(e)) continue;
      ++section->count;
      if (!e.isDirectory) section->bytes += e.size;
      AppendEntryLine(lines, dos[index].Base(), dos[index].Ext(), e.isDirectory, e.size, e.mtime,
                      times);
      if (keepNames_)
        section->hostNames.append(e.dot ? "" : NameOf(scratch, e.name)).push_back('\0');
    }
    // A large folder is held as it is now; a small one is counted when it
    // is read.
    if (n >= kHoldEvery) folder.Hold(scratch.Bytes() + lines.capacity());

    if (options_.recursive) {
      for (std::uint32_t index : order) {
        const Entry& e = entries[index];
        if (!Entered(e)) continue;
        auto sub = std::make_shared<DirWalk::Folder>();
        AppendChildDosPath(sub->dosPath, folder.dosPath, dos[index]);
        if (!HeaderFits(sub->dosPath)) {
          if (section->tooDeep++ == 0) section->firstTooDeepName = NameOf(scratch, e.name);
          continue;
        }
        sub->path.reserve(folder.path.size() + 1);
        sub->path = folder.path;
        sub->path.emplace_back(NameOf(scratch, e.name));
        sub->mtime = e.mtime;
        folder.subfolders.push_back(std::move(sub));
      }
    }
    folder.dataBytes = lines.capacity() + section->hostNames.capacity() +
                       (sizeof(DirWalk::Folder) + 64) * folder.subfolders.size();
    folder.data = std::move(section);
  }

 private:
  static std::string_view NameOf(const ReadScratch& s, std::size_t i) {
    const std::uint32_t start = s.nameStarts[i];
    const std::uint32_t end = i + 1 < s.nameStarts.size()
                                  ? s.nameStarts[i + 1]
                                  : static_cast<std::uint32_t>(s.names.size());
    return {s.names.data() + start, end - start};
  }

  // The names of the folder and the stat of each, an entry for each name.
  // The names past the first kShareFrom are read first and looked at after,
  // in parts shared out to the walk's threads that have nothing else to do.
  void Gather(DirWalk::Folder& folder, ReadScratch& s, int& error) const {
    s.names.clear();
    s.nameStarts.clear();
    std::unique_ptr<HostFolder> dir;
    if (const int e = fs_.OpenFolder(folder.path, dir)) {
      error = e;
      return;
    }
    const std::size_t first = s.entries.size();  // after "." and ".."
    std::string_view name;
    int readError = 0;
    for (;;) {
      const int r = dir->Next(name);
      if (r == kFolderEnd) break;
      if (r != 0) {
        readError = r;
        break;
      }
      const auto index = static_cast<std::uint32_t>(s.nameStarts.size());
      s.nameStarts.push_back(static_cast<std::uint32_t>(s.names.size()));
      s.names.append(name);
      Entry& e = s.entries.emplace_back();
      e.name = index;
      if (index < kShareFrom) Look(*dir, name, e, error, s.statName);
      if ((index + 1) % kHoldEvery == 0) folder.Hold(s.Bytes());
    }
    const std::size_t n = s.nameStarts.size();
    if (n > kShareFrom) {
      const std::size_t parts = (n - kShareFrom + kSharePart - 1) / kSharePart;
      std::vector<int> errors(parts, 0);
      folder.Share(parts, [&](std::size_t part) {
        const std::size_t from = kShareFrom + part * kSharePart;
        const std::size_t to = std::min(n, from + kSharePart);
        std::string statName;
        for (std::size_t i = from; i < to; ++i) {
          try {
            Look(*dir, NameOf(s, i), s.entries[first + i], errors[part], statName);
          } catch (const std::bad_alloc&) {
            s.entries[first + i].missing = true;
            if (errors[part] == 0) errors[part] = ENOMEM;
          }
        }
      });
      for (const int e : errors)
        if (error == 0) error = e;
    }
    if (readError != 0) error = readError;
  }

  // The stat of one name into its entry; error is the first failure.
  void Look(HostFolder& dir, std::string_view name, Entry& e, int& error,
            std::string& statName) const {
    statName.assign(name);
    HostStat st;
    if (const int failed = dir.StatEntry(statName, st)) {
      e.missing = true;
      if (failed != ENOENT && error == 0) error = failed;
    } else if (st.kind == HostKind::kMissing) {
      e.missing = true;
    } else {
      e.isDirectory = st.kind == HostKind::kFolder;
      e.size = e.isDirectory ? 0 : st.size;
      e.mtime = st.mtime;
      if (held_ && st.device == held_->device && st.inode == held_->inode) {
        e.size = held_->size;
        e.mtime = held_->mtime;
      }
    }
  }

  FileSystem& fs_;
  const DirOptions& options_;
  const std::optional<HeldFile>& held_;
  std::uint64_t listing_;
  bool keepNames_;
};

std::int64_t FreeBytes(FileSystem& fs) {
  std::int64_t bytes = 0;
  if (fs.FreeBytes(bytes) != 0) return 0;
  return bytes;
}

// Hands a section just written to the observer: its folder, then each
// entry line with its host name.
void Observe(ListingObserver& observer, const DirWalk::Folder& folder, const Section& section) {
  observer.Folder(folder.path, folder.dosPath);
  std::string_view lines = section.lines;
  std::string_view names = section.hostNames;
  while (!names.empty()) {
    const std::size_t lineEnd = lines.find('\n');
    const std::size_t nameEnd = names.find('\0');
    if (nameEnd > 0) observer.Entry(lines.substr(0, lineEnd - 1), names.substr(0, nameEnd));
    lines.remove_prefix(lineEnd + 1);
    names.remove_prefix(nameEnd + 1);
  }
}

std::string HostPathText(const HostPath& path) {
  std::string text;
  for (const std::string& name : path) {
    if (!text.empty()) text.push_back('/');
    text += name;
  }
  return text.empty() ? "." : text;
}

}  // namespace

void ListingReport::Add(const ListingReport& later) {
  if (later.tooDeepFolders > 0) {
    if (tooDeepFolders == 0) firstTooDeepHostPath = later.firstTooDeepHostPath;
    tooDeepFolders += later.tooDeepFolders;
  }
  if (later.incompleteFolders == 0) return;
  if (incompleteFolders == 0) {
    firstDosPath = later.firstDosPath;
    firstHostPath = later.firstHostPath;
    firstError = later.firstError;
  }
  incompleteFolders += later.incompleteFolders;
}

std::string EntryLine(const DosName& name, bool isDirectory, std::int64_t size, std::time_t mtime) {
  LocalTimes times;
  std::string line;
  AppendEntryLine(line, name.Base(), name.Ext(), isDirectory, size, mtime, times);
  line.resize(line.size() - 2);  // without CR LF
  return line;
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

ListingReport WriteDirListing(const Drive& drive, const HostPath& start, const DirOptions& options,
                              LineSink& out, const std::optional<HeldFile>& held, int threads,
                              ListingObserver* observer) {
  FileSystem& fs = drive.fileSystem();
  const ForgetScratchAtEnd forget;
  ListingReport report;
  out.Line("");
  out.Line(" Volume in drive C has no label");
  out.Line(" Volume Serial Number is 1A2B-3C4D");
  auto first = std::make_shared<DirWalk::Folder>();
  first->path = start;
  first->dosPath = DosPathOf(fs, start);
  {
    HostStat st;
    if (fs.Stat(start, st) == 0) first->mtime = st.mtime;
  }

  if (observer) observer->Start();
  const SectionReader reader(fs, options, held, ++gListingNumber,
                             observer && observer->NamesWanted());
  DirWalk walk(first, std::cref(reader), options.recursive && threads > 1 ? threads : 0);
  std::int64_t totalCount = 0;
  std::int64_t totalBytes = 0;
  bool firstSection = true;
  while (DirWalk::Folder* folder = walk.Next()) {
    Section& section = static_cast<Section&>(*folder->data);
    if (section.error != 0) {
      ListingReport one;
      one.incompleteFolders = 1;
      one.firstDosPath = folder->dosPath;
      one.firstHostPath = HostPathText(folder->path);
      one.firstError = section.error;
      report.Add(one);
    }
    if (section.tooDeep > 0) {
      if (report.tooDeepFolders == 0) {
        for (const std::string& name : folder->path)
          report.firstTooDeepHostPath.append(name).push_back('/');
        report.firstTooDeepHostPath += section.firstTooDeepName;
      }
      report.tooDeepFolders += section.tooDeep;
    }
    if (section.count == 0 && options.recursive) continue;
    if (!firstSection) out.Line("");
    out.Line(std::string(kHeaderPrefix) + folder->dosPath);
    out.Line("");
    firstSection = false;
    out.WriteLines(section.lines);
    if (observer) Observe(*observer, *folder, section);
    if (section.count == 0) {
      out.Line("File not found");
      return report;
    }
    out.Line(FooterLine(section.count, section.bytes));
    totalCount += section.count;
    totalBytes += section.bytes;
  }

  if (options.recursive && totalCount == 0) {
    out.Line("File not found");
    return report;
  }
  if (options.recursive) {
    out.Line("");
    out.Line("Total files listed:");
    out.Line(FooterLine(totalCount, totalBytes));
  }
  out.Line(FreeBytesLine(FreeBytes(fs)));
  return report;
}

}  // namespace dov
