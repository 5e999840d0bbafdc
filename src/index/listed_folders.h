// The folders of the listing that the run made, as the listing handed them
// on: the host path of each, in listing order, and when asked, its DOS path
// and the host names behind its entry lines. The n-th folder here is the
// one whose header the parser marked as the n-th (EntryTable::folderStarts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dir_listing.h"

namespace dov {

class ListedFolders : public ListingObserver {
 public:
  // With names, the DOS paths and the host names are kept too (for the
  // export); without, the host paths alone, a few bytes a folder.
  ListedFolders() = default;
  explicit ListedFolders(bool names) : keepNames_(names) {}
  bool NamesWanted() const override { return keepNames_; }
  void Start() override;
  void Folder(const HostPath& path, std::string_view dosPath) override;
  void Entry(std::string_view line, std::string_view hostName) override;

  std::size_t size() const { return starts_.size(); }
  // Below the drive's root, each name followed by "/": "kestrum/users/anna/"
  // ("" for the root itself).
  std::string_view HostPath(std::size_t folder) const;
  // The rest is kept with the names. The DOS path, as the header names it.
  std::string_view DosPath(std::size_t folder) const { return kept_.at(folder).dosPath; }
  // Appends the host name of the folder's entry line whose shown name (the
  // first 12 characters: "NOTES    TXT") is text's, the first such line
  // from byte at of the folder's names on, and moves at past it; false, and
  // nothing appended, when there is none.
  bool AppendHostName(std::size_t folder, std::string_view text, std::size_t& at,
                      std::string& out) const;
  // The bytes that a folder's names take.
  std::string_view KeptNames(std::size_t folder) const { return kept_.at(folder).names; }

 private:
  struct Kept {
    std::string dosPath;
    // Each entry line's shown name, then its host name unless that is the
    // shown name in small letters ("notes.txt"), then a NUL, which no host
    // name holds.
    std::string names;
  };
  bool keepNames_ = false;
  std::string paths_;                  // the host paths, one after another
  std::vector<std::uint32_t> starts_;  // where each one starts in paths_
  std::vector<Kept> kept_;
};

}  // namespace dov
