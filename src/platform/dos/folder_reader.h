// Reading one folder into the section the listing writes for it: its names,
// their stat and short names, their order, its entry lines, its subfolders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos/dir_listing.h"
#include "platform/dos/dir_walk.h"
#include "platform/dos/file_system.h"

namespace dov {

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

// The Reader of the listing's DirWalk: each folder's data is its Section.
// It may be called on several threads at once, each with its own folder.
class SectionReader {
 public:
  SectionReader(FileSystem& fs, const DirOptions& options, const std::optional<HeldFile>& held,
                std::uint64_t listing, bool keepNames)
      : fs_(fs), options_(options), held_(held), listing_(listing), keepNames_(keepNames) {}

  void operator()(DirWalk::Folder& folder) const;

 private:
  FileSystem& fs_;
  const DirOptions& options_;
  const std::optional<HeldFile>& held_;
  std::uint64_t listing_;
  bool keepNames_;
};

// What the calling thread kept for reading folders goes back once a
// listing is written.
struct ForgetScratchAtEnd {
  ~ForgetScratchAtEnd();
};

}  // namespace dov
