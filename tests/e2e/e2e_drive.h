// Drive folders for whole runs: a small fixed drive made on the spot, and
// copies of a drive folder (the sample drive), so that a run never changes
// the original.
#pragma once

#include <filesystem>
#include <string>

namespace dov::e2e {

// The status line of the small drive's index.cfg.
inline constexpr const char* kTinyStatus = "Tiny drive - F2 describes, F10 leaves";

// Fills root (which must exist) with index.cfg and kestrum/users: five users,
// a few dozen files in a few folders (one with a non-ASCII name), an index.dat
// with three descriptions; every file and folder has the same fixed
// modification time.
void MakeTinyDrive(const std::filesystem::path& root);

// Copies the folder tree from into to (which must exist), modification
// times included.
void CopyDrive(const std::filesystem::path& from, const std::filesystem::path& to);

// A fresh temporary folder, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadBytes(const std::filesystem::path& file);

}  // namespace dov::e2e
