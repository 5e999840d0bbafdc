// Reading one folder into the section the listing writes for it: its names,
// their stat and short names, their order, its entry lines, its subfolders.
//
// The names of a folder go into one buffer, its short names into a table
// of DosNames beside its entries. A folder of more than kShareFrom names
// has the stat of its names and its entry lines made in parts on the
// walk's free threads (Folder::Share); its short names and order on the
// thread that reads it.
//
// Memory: what the walk and the listing keep, and when it goes back.
//  - Each thread that reads folders (the writer and each thread of the
//    walk) keeps its ReadScratch (the names, their starts, the entries,
//    views, short names, sort items and order, the name being looked at)
//    and what MakeDosNames keeps for the short names, and reuses both from
//    one folder to the next. After a folder that left the ReadScratch
//    holding more than kKeptScratchBytes (1 MiB, by capacity) both go back
//    at once, and malloc_trim(0) returns the room of those blocks from the
//    thread's arena. A folder of kHoldEvery (1024) names or more gives back
//    its views and the short names' scratch as soon as its short names are
//    made. The writer's scratch goes back when the listing is written
//    (ForgetScratchAtEnd); a walk thread's when the thread ends.
//  - A folder read ahead counts against the walk's cap
//    (DirWalk::kMaxAheadBytes, 16 MiB; at most kMaxAhead folders) from its
//    read until the writer takes it. Folder::Hold says what the folder
//    holds now, not what it adds: a folder of kHoldEvery names or more
//    holds the scratch's bytes every kHoldEvery names while its names are
//    read, then the scratch and kBytesPerNameToCome a name for what its
//    short names, order and lines will take, then the scratch and its
//    lines. Once read, every folder holds its dataBytes: its lines, its
//    host names and sizeof(DirWalk::Folder) + 64 bytes a subfolder. A
//    Hold may wait for room (dir_walk.cc says when); a folder the writer
//    reads itself, or has come to, is not counted. Once written, a folder's
//    data of 4 KiB or more is freed by the writer at once (the listing it
//    writes may be held whole meanwhile), smaller data on the thread that
//    read it (dir_walk.cc).
//  - malloc_trim(0) runs (with glibc) after a folder that passed
//    kKeptScratchBytes, as above, and once more at the start of the
//    read-back of the listing (ReadListing, src/index/listing_reader.cc):
//    the threads that wrote the listing freed their room each into an
//    arena of its own, which keeps it; it goes back to the system before
//    the read-back's table of slot starts is made. The listing's own bytes
//    are not asked for again there: the read-back reads the file into the
//    memory the listing was held in while it was written (line_sink.h).
//  - The read-back's table (the listing's bytes and the starts of its
//    slots) and the index's big tables are PodArrays (src/base/pod_array.h):
//    a block of 256 KiB or more is pages mapped for it alone, grown with
//    mremap (never an old and a new copy at once), unmapped when freed and
//    moved back to the heap when it shrinks below 256 KiB; pages reserved
//    but never written take no memory, so the read-back reserves the
//    file's whole length at once; a mapping of 8 MiB or more asks for large
//    pages. So the big tables never sit in the allocator's heap, which
//    would keep the room of every size they grew through.
#include "platform/dos/folder_reader.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dos/listing_text.h"
#include "platform/dos/short_names.h"

namespace dov {

namespace {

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

// The order of /o: folders first, then by short name.
bool SortsBefore(const Entry& a, const DosName& ad, const Entry& b, const DosName& bd) {
  if (a.isDirectory != b.isDirectory) return a.isDirectory;
  auto three = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  int c = ad.baseLength <= 8 && bd.baseLength <= 8 ? three(BaseKey(ad), BaseKey(bd))
                                                   : three(ad.Base(), bd.Base());
  if (c == 0) c = three(ExtKey(ad), ExtKey(bd));
  return c < 0;
}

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

// What one thread keeps from one folder to the next, unless a folder made
// it larger than kKeptScratchBytes: then it goes back after that folder.
struct ReadScratch {
  std::string names;  // the host names, one after another
  std::vector<std::uint32_t> nameStarts;
  std::vector<Entry> entries;  // "." and ".." first, then one per name
  std::vector<std::string_view> views;
  std::vector<DosName> dosNames;  // beside entries
  std::vector<SortItem> items;
  std::vector<std::uint32_t> order;    // the entries in listing order
  std::vector<std::uint32_t> entered;  // the subfolders to enter, in that order
  std::string statName;

  std::size_t Bytes() const {
    return names.capacity() + nameStarts.capacity() * sizeof(std::uint32_t) +
           entries.capacity() * sizeof(Entry) + views.capacity() * sizeof(std::string_view) +
           dosNames.capacity() * sizeof(DosName) + items.capacity() * sizeof(SortItem) +
           (order.capacity() + entered.capacity()) * sizeof(std::uint32_t) + statName.capacity();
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
// How many entries ahead an entry is asked of the memory.
constexpr std::size_t kAhead = 16;
constexpr std::size_t kSharePart = 2048;

ReadScratch& ThisThreadsScratch() {
  thread_local ReadScratch scratch;
  return scratch;
}

DosName DotName(const char* dots) {
  DosName name;
  name.baseLength = static_cast<std::uint8_t>(std::strlen(dots));
  std::memcpy(name.base, dots, name.baseLength);
  return name;
}

std::string_view NameOf(const ReadScratch& s, std::size_t i) {
  const std::uint32_t start = s.nameStarts[i];
  const std::uint32_t end = i + 1 < s.nameStarts.size()
                                ? s.nameStarts[i + 1]
                                : static_cast<std::uint32_t>(s.names.size());
  return {s.names.data() + start, end - start};
}

// The stat of one name into its entry; error is the first failure.
void Look(const std::optional<HeldFile>& held, HostFolder& dir, std::string_view name, Entry& e,
          int& error, std::string& statName) {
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
    if (held && st.device == held->device && st.inode == held->inode) {
      e.size = held->size;
      e.mtime = held->mtime;
    }
  }
}

// The names of the folder and the stat of each, an entry for each name.
// The names past the first kShareFrom are read first and looked at after,
// in parts shared out to the walk's threads that have nothing else to do.
void Gather(FileSystem& fs, const std::optional<HeldFile>& held, DirWalk::Folder& folder,
            ReadScratch& s, int& error) {
  s.names.clear();
  s.nameStarts.clear();
  std::unique_ptr<HostFolder> dir;
  if (const int e = fs.OpenFolder(folder.path, dir)) {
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
    if (index < kShareFrom) Look(held, *dir, name, e, error, s.statName);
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
          Look(held, *dir, NameOf(s, i), s.entries[first + i], errors[part], statName);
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

// The entry lines of the shown entries in their order. A folder of more
// than kShareFrom has them written in parts on the threads that are free,
// each line in its place, as every line is kEntryLineBytes long but for a
// time before the year -9: a folder that holds one is written again here.
void WriteLines(DirWalk::Folder& folder, const std::vector<Entry>& entries,
                const std::vector<DosName>& dos, const std::vector<std::uint32_t>& shown,
                LocalTimes& times, std::string& lines) {
  const auto write = [&](std::uint32_t index, LocalTimes& t, char* line) {
    const Entry& e = entries[index];
    return WriteEntryLine(line, dos[index].Base(), dos[index].Ext(), e.isDirectory, e.size, e.mtime,
                          t);
  };
  if (shown.size() > kShareFrom) {
    lines.resize(shown.size() * kEntryLineBytes);
    std::atomic<bool> uneven = false;
    folder.Share((shown.size() + kSharePart - 1) / kSharePart, [&](std::size_t part) {
      LocalTimes partTimes;
      char line[kLongestEntryLine];
      const std::size_t from = part * kSharePart;
      const std::size_t to = std::min(shown.size(), from + kSharePart);
      for (std::size_t k = from; k < to; ++k) {
        if (k + kAhead < to) {
          __builtin_prefetch(&entries[shown[k + kAhead]]);
          __builtin_prefetch(&dos[shown[k + kAhead]]);
        }
        if (write(shown[k], partTimes, line) != kEntryLineBytes) {
          uneven = true;
          return;
        }
        std::memcpy(lines.data() + k * kEntryLineBytes, line, kEntryLineBytes);
      }
    });
    if (!uneven) return;
    lines.clear();
  }
  lines.reserve(shown.size() * kEntryLineBytes);
  char line[kLongestEntryLine];
  for (const std::uint32_t index : shown) lines.append(line, write(index, times, line));
}

}  // namespace

void SectionReader::operator()(DirWalk::Folder& folder) const {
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
  Gather(fs_, held_, folder, scratch, section->error);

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
  scratch.entered.clear();
  for (std::size_t i = 0; i < from; ++i) order.push_back(static_cast<std::uint32_t>(i));
  if (options_.sorted) {
    if (!SortByKeys(entries, dos, from, scratch.items, order)) Sort(entries, dos, from, order);
  } else {
    for (std::size_t i = from; i < entries.size(); ++i)
      if (!entries[i].missing) order.push_back(static_cast<std::uint32_t>(i));
  }

  // The shown entries, in order: counted, and the subfolders to enter
  // noted on the way.
  std::size_t shown = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    // The order of a sorted folder reaches all over its entries: each is
    // asked of the memory a few entries ahead.
    if (k + kAhead < order.size()) __builtin_prefetch(&entries[order[k + kAhead]]);
    const std::uint32_t index = order[k];
    const Entry& e = entries[index];
    if (!Shown(e)) continue;
    if (Entered(e)) scratch.entered.push_back(index);
    ++section->count;
    if (!e.isDirectory) section->bytes += e.size;
    if (keepNames_) section->hostNames.append(e.dot ? "" : NameOf(scratch, e.name)).push_back('\0');
    order[shown++] = index;
  }
  order.resize(shown);
  WriteLines(folder, entries, dos, order, TimesFor(listing_), section->lines);
  // A large folder is held as it is now; a small one is counted when it
  // is read.
  if (n >= kHoldEvery) folder.Hold(scratch.Bytes() + section->lines.capacity());

  if (options_.recursive) {
    for (std::uint32_t index : scratch.entered) {
      const Entry& e = entries[index];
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
  folder.dataBytes = section->lines.capacity() + section->hostNames.capacity() +
                     (sizeof(DirWalk::Folder) + 64) * folder.subfolders.size();
  folder.data = std::move(section);
}

ForgetScratchAtEnd::~ForgetScratchAtEnd() {
  ThisThreadsScratch() = ReadScratch{};
  ForgetDosNameScratch();
}

}  // namespace dov
