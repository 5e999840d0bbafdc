// The listing's writer: the folders walked in listing order and their
// sections written with their headers, footers and totals. A folder is read
// into its section by folder_reader.cc, and the text of the lines is made
// by listing_text.cc.
// With /s the folders are read on the threads of a DirWalk, and the calling
// thread writes every line, in exactly the order of a walk of one folder
// after another; without /s the one folder is read by the calling thread.
// What the walk and the listing keep in memory: folder_reader.cc.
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
// An entry line (its columns: listing_text.cc) is a name with its size or
// "<DIR>" and its date and time. "." and ".." begin every folder's section
// but the root's, both with the folder's own time.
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

#include <atomic>
#include <memory>

#include "platform/dos/dir_walk.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/folder_reader.h"

namespace dov {

namespace {

std::atomic<std::uint64_t> gListingNumber{0};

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
  out.Settle();  // the free space counts the listing written so far
  out.Line(FreeBytesLine(FreeBytes(fs)));
  return report;
}

}  // namespace dov
