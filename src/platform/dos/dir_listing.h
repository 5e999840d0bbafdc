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
// A caller that gives a ListedNames gets the host names behind the entry
// lines of every section written (and only then are they kept).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/dos/file_system.h"
#include "platform/dos/line_sink.h"
#include "platform/dos/listed_names.h"
#include "platform/dos/listing_report.h"
#include "platform/dos/short_names.h"

namespace dov {

struct DirOptions {
  bool recursive = false;  // /s
  bool sorted = false;     // /o: folders first, then by short name
  bool operator==(const DirOptions&) const = default;
};

// The file being written: listed with its size and time at opening.
struct HeldFile {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::time_t mtime = 0;
};

// Lists a folder of the drive (host names below the root). With /s the
// folders are read on that many threads (1: the calling thread alone).
// With listed, its folders are replaced by those of this listing.
ListingReport WriteDirListing(const Drive& drive, const HostPath& folder, const DirOptions& options,
                              LineSink& out, const std::optional<HeldFile>& held = std::nullopt,
                              int threads = 1, ListedNames* listed = nullptr);

// One entry line (39 characters).
std::string EntryLine(const ShortName& name, bool isDirectory, std::int64_t size,
                      std::time_t mtime);
// "%9d file(s)%15d bytes".
std::string FooterLine(std::int64_t count, std::int64_t bytes);
// The free bytes, right-aligned in 30 columns, and " bytes free".
std::string FreeBytesLine(std::int64_t bytes);

}  // namespace dov
