#include "platform/dos/dir_listing.h"

#include <algorithm>
#include <cstdio>

#include "platform/dos/dos_path.h"

namespace dov {

namespace {

constexpr std::int64_t kLargestShownSize = 9999999999LL;
constexpr std::int64_t kLargestShownTotal = 999999999999999LL;

struct Entry {
  std::string host;
  ShortName name;
  bool isDirectory = false;
  bool dot = false;  // "." or ".."
  std::int64_t size = 0;
  std::time_t mtime = 0;
};

struct Folder {
  std::vector<Entry> entries;  // in listing order, "." and ".." first
};

std::string Padded(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

bool IsHidden(const Entry& e) { return !e.dot && IsHiddenName(e.host); }

// May the entry be listed?
bool Shown(const Entry& e, const DirOptions& o) {
  if (IsHidden(e) && !o.attributes) return false;
  if (o.directories && *o.directories != e.isDirectory) return false;
  if (o.hiddenEntries && *o.hiddenEntries != IsHidden(e)) return false;
  return true;
}

// Is the subfolder entered with /s?
bool Entered(const Entry& e, const DirOptions& o) {
  if (!e.isDirectory || e.dot) return false;
  if (IsHidden(e)) return o.attributes && o.hiddenEntries.value_or(true);
  return true;
}

int CompareBy(const SortKey& key, const Entry& a, const Entry& b) {
  auto three = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  int c = 0;
  switch (key.key) {
    case 'g':
      c = three(!a.isDirectory, !b.isDirectory);
      break;
    case 'e':
      c = three(a.name.ext, b.name.ext);
      break;
    case 's':
      c = three(a.isDirectory ? 0 : a.size, b.isDirectory ? 0 : b.size);
      break;
    case 'd':
      c = three(a.mtime, b.mtime);
      break;
    default:  // n
      c = three(a.name.base, b.name.base);
      if (c == 0) c = three(a.name.ext, b.name.ext);
      break;
  }
  return key.reverse ? -c : c;
}

void Sort(std::vector<Entry>& entries, const DirOptions& o) {
  auto first = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.dot; });
  std::stable_sort(first, entries.end(), [&](const Entry& a, const Entry& b) {
    for (const SortKey& key : o.order)
      if (int c = CompareBy(key, a, b)) return c < 0;
    return CompareBy(SortKey{'n', false}, a, b) < 0;
  });
}

// The entries of a folder; "." and ".." (except at the root) with the
// folder's own time. ownTime is used when the folder cannot be read. A read
// that fails part way lists the entries read so far.
Folder ReadFolder(FileSystem& fs, const HostPath& components, std::time_t ownTime,
                  const std::optional<HeldFile>& held) {
  Folder folder;
  std::vector<std::string> names;
  std::vector<HostStat> stats;  // kMissing: gone meanwhile
  std::unique_ptr<HostFolder> dir;
  if (fs.OpenFolder(components, dir) == 0) {
    HostStat own;
    if (dir->Stat(own) == 0) ownTime = own.mtime;
    std::string_view name;
    while (dir->Next(name) == 0) {
      names.emplace_back(name);
      HostStat& st = stats.emplace_back();
      if (dir->StatEntry(names.back(), st) != 0) st.kind = HostKind::kMissing;
    }
  }
  if (!components.empty()) {
    for (const char* dot : {".", ".."})
      folder.entries.push_back(Entry{dot, ShortName{dot, ""}, true, true, 0, ownTime});
  }
  const std::vector<ShortName> shortNames = MakeShortNames(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const HostStat& st = stats[i];
    if (st.kind == HostKind::kMissing) continue;
    const bool isDirectory = st.kind == HostKind::kFolder;
    Entry e{names[i], shortNames[i], isDirectory, false, isDirectory ? 0 : st.size, st.mtime};
    if (held && st.device == held->device && st.inode == held->inode) {
      e.size = held->size;
      e.mtime = held->mtime;
    }
    folder.entries.push_back(std::move(e));
  }
  return folder;
}

std::string ChildDosPath(const std::string& parent, const ShortName& name) {
  std::string path = parent;
  if (path.back() != '\\') path.push_back('\\');
  return path + name.Dotted();
}

struct Pending {
  HostPath components;
  std::string dosPath;
  std::time_t mtime;
};

// The folders still to enter on the way down: each level holds the
// subfolders of one folder, in listing order, the next one at the back.
using WalkStack = std::vector<std::vector<Pending>>;

std::int64_t FreeBytes(FileSystem& fs) {
  std::int64_t bytes = 0;
  if (fs.FreeBytes(bytes) != 0) return 0;
  return bytes;
}

}  // namespace

std::string EntryLine(const ShortName& name, bool isDirectory, std::int64_t size,
                      std::time_t mtime) {
  std::string line = Padded(name.base, 8) + " " + Padded(name.ext, 3);
  char field[64];
  if (isDirectory) {
    line += " <DIR>    ";
  } else {
    std::snprintf(field, sizeof field, "%10lld",
                  static_cast<long long>(std::min(size, kLargestShownSize)));
    line += field;
  }
  std::tm tm{};
  localtime_r(&mtime, &tm);
  const int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  std::snprintf(field, sizeof field, " %02d-%02d-%02d  %2d:%02d%c", tm.tm_mon + 1, tm.tm_mday,
                (tm.tm_year + 1900) % 100, hour, tm.tm_min, tm.tm_hour < 12 ? 'a' : 'p');
  line += field;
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

void WriteDirListing(const Drive& drive, const HostPath& start, const DirOptions& options,
                     LineSink& out, const std::optional<HeldFile>& held) {
  FileSystem& fs = drive.fileSystem();
  if (!options.bare) {
    out.Line("");
    out.Line(" Volume in drive C has no label");
    out.Line(" Volume Serial Number is 1A2B-3C4D");
  }
  std::time_t startTime = 0;
  {
    HostStat st;
    if (fs.Stat(start, st) == 0) startTime = st.mtime;
  }

  std::int64_t totalCount = 0;
  std::int64_t totalBytes = 0;
  bool firstSection = true;
  WalkStack stack;
  stack.push_back({Pending{start, DosPathOf(fs, start), startTime}});
  while (!stack.empty()) {
    if (stack.back().empty()) {
      stack.pop_back();
      continue;
    }
    Pending here = std::move(stack.back().back());
    stack.back().pop_back();

    Folder folder = ReadFolder(fs, here.components, here.mtime, held);
    if (options.sorted) Sort(folder.entries, options);

    std::int64_t count = 0;
    std::int64_t bytes = 0;
    for (const Entry& e : folder.entries)
      if (Shown(e, options)) {
        ++count;
        if (!e.isDirectory) bytes += e.size;
      }

    if (count > 0 || !options.recursive) {
      if (!options.bare) {
        if (!firstSection) out.Line("");
        out.Line(" Directory of " + here.dosPath);
        out.Line("");
      }
      firstSection = false;
      for (const Entry& e : folder.entries) {
        if (!Shown(e, options)) continue;
        if (options.bare) {
          if (e.dot) continue;
          out.Line(options.recursive ? ChildDosPath(here.dosPath, e.name) : e.name.Dotted());
        } else {
          out.Line(EntryLine(e.name, e.isDirectory, e.size, e.mtime));
        }
      }
      if (count == 0) {
        out.Line("File not found");
        return;
      }
      if (!options.bare) out.Line(FooterLine(count, bytes));
      totalCount += count;
      totalBytes += bytes;
    }

    if (options.recursive) {
      std::vector<Pending> below;
      for (auto it = folder.entries.rbegin(); it != folder.entries.rend(); ++it) {
        if (!Entered(*it, options)) continue;
        HostPath components = here.components;
        components.push_back(it->host);
        below.push_back(
            Pending{std::move(components), ChildDosPath(here.dosPath, it->name), it->mtime});
      }
      if (!below.empty()) stack.push_back(std::move(below));
    }
  }

  if (options.recursive && totalCount == 0) {
    out.Line("File not found");
    return;
  }
  if (options.bare) return;
  if (options.recursive) {
    out.Line("");
    out.Line("Total files listed:");
    out.Line(FooterLine(totalCount, totalBytes));
  }
  out.Line(FreeBytesLine(FreeBytes(fs)));
}

}  // namespace dov
