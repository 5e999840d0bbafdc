// The folders of the listing that the run made, as the listing handed them
// on: each one's own names below the folder above it, in listing order, and
// when asked, its DOS path and the host names behind its entry lines. The
// n-th folder here is the one whose header the parser marked as the n-th
// (EntryTable::folderStarts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dir_listing.h"

namespace dov {

class ListedFolders : public ListingObserver {
 public:
  // With names, the DOS names and the host names are kept too (for the
  // export); without, the host names alone, a few bytes a folder.
  ListedFolders() = default;
  explicit ListedFolders(bool names) : keepNames_(names) {}
  bool NamesWanted() const override { return keepNames_; }
  void Start() override;
  void Folder(const HostPath& path, std::string_view dosPath) override;
  void Entry(std::string_view line, std::string_view hostName) override;

  std::size_t size() const { return hostStarts_.size(); }
  // Below the drive's root, each name followed by "/": "kestrum/users/anna/"
  // ("" for the root itself). Made from the folder's names and those of the
  // folders above it.
  std::string HostPath(std::size_t folder) const;
  // The rest is kept with the names. The DOS path, as the header names it.
  std::string DosPath(std::size_t folder) const;
  // Appends the host name of the folder's entry line whose shown name (the
  // first 12 characters: "NOTES    TXT") is text's, the first such line
  // from byte at of the folder's names on, and moves at past it; false, and
  // nothing appended, when there is none.
  bool AppendHostName(std::size_t folder, std::string_view text, std::size_t& at,
                      std::string& out) const;
  // The bytes that a folder's names take.
  std::string_view KeptNames(std::size_t folder) const { return names_.at(folder); }
  // The bytes held for all the folders.
  std::size_t KeptBytes() const;

 private:
  static constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;
  // The folder's piece of pieces (from starts[folder] to the next start).
  static std::string_view Piece(const std::string& pieces, const std::vector<std::uint32_t>& starts,
                                std::size_t folder);
  // Whether the folder's pieces follow path's names from name and dosPath
  // from dosAt on, and if so, moves both past them.
  bool Continues(std::uint32_t folder, const dov::HostPath& path, std::size_t& name,
                 std::string_view dosPath, std::size_t& dosAt) const;
  // The folder's pieces after those of the folders above it.
  std::string Made(const std::string& pieces, const std::vector<std::uint32_t>& starts,
                   std::size_t folder) const;

  bool keepNames_ = false;
  // Each folder's host names below the folder above it (for a folder with
  // none above it, all of them), each followed by "/", one folder after
  // another; where each one starts.
  std::string hostPieces_;
  std::vector<std::uint32_t> hostStarts_;
  // Likewise the rest of its DOS path after that of the folder above it.
  std::string dosPieces_;
  std::vector<std::uint32_t> dosStarts_;
  std::vector<std::uint32_t> parents_;  // the folder above each one, or kNoParent
  // The folder last handed on and those above it, the topmost first.
  std::vector<std::uint32_t> line_;
  // Each entry line's shown name, then its host name unless that is the
  // shown name in small letters ("notes.txt"), then a NUL, which no host
  // name holds.
  std::vector<std::string> names_;
};

}  // namespace dov
