// Drive C: the directory the program was started in is C:\. DOS paths
// (backslashes, an optional drive letter, "." and "..", relative to the one
// current directory that the program and the command interpreter share)
// resolve inside it, one component at a time, case-insensitively and by
// short name; they never leave it, and no symbolic link is followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file_system.h"

namespace dov {

class Drive {
 public:
  // The drive's files are those of the file system, which outlives it.
  explicit Drive(FileSystem& fileSystem);

  FileSystem& fileSystem() const { return fs_; }
  // The current directory as host names below the root.
  const HostPath& current() const { return current_; }
  // "C:\" or "C:\KESTRUM\USERS": the short names in capitals.
  std::string CurrentDosPath() const;

  struct Resolved {
    HostPath components;        // where the name is or would be created
    bool exists = false;        // the last component exists
    bool parentExists = false;  // every folder before it exists
    bool isDirectory = false;   // it exists and is a directory (not a link)
  };
  // Resolves a DOS path. A component that matches no host name keeps the
  // spelling given, so that a created file gets the name as the program
  // spells it.
  Resolved Resolve(std::string_view dosPath) const;
  // Makes a directory current; false when it is no directory of the drive.
  bool ChangeDir(std::string_view dosPath);
  void ChangeToRoot() { current_.clear(); }

 private:
  FileSystem& fs_;
  HostPath current_;
};

}  // namespace dov
