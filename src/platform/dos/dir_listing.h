// The directory listing of the interpreter's dir command, in the layout the listing reader
// relies on; with /s its folders are read ahead on threads and written in walk order.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/dos/file_system.h"
#include "platform/dos/line_sink.h"
#include "platform/dos/listing_report.h"
#include "platform/dos/listing_text.h"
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

// What a listing writes, handed on as it is written, on the thread that
// writes it: each folder whose section it writes, then, when the names are
// wanted, that section's entry lines ("." and ".." aside, without their
// line ends) with the host name each was written for.
class ListingObserver {
 public:
  virtual ~ListingObserver() = default;
  virtual bool NamesWanted() const = 0;
  virtual void Start() = 0;  // what was handed on before is an older listing's
  virtual void Folder(const HostPath& path, std::string_view dosPath) = 0;
  virtual void Entry(std::string_view line, std::string_view hostName) = 0;
};

// Lists a folder of the drive (host names below the root). With /s the
// folders are read on that many threads (1: the calling thread alone).
// An observer is handed every section as it is written.
ListingReport WriteDirListing(const Drive& drive, const HostPath& folder, const DirOptions& options,
                              LineSink& out, const std::optional<HeldFile>& held = std::nullopt,
                              int threads = 1, ListingObserver* observer = nullptr);

}  // namespace dov
