// Drive C: the directory the program was started in is C:\. DOS paths
// (backslashes, an optional drive letter, "." and "..", relative to the one
// current directory that the program and the command interpreter share)
// resolve inside it, one component at a time, case-insensitively and by
// short name; they never leave it, and no symbolic link is followed but on
// the paths allowed to be links (the operator's own layout). Names bound
// exactly (the program's own files and folders) match only a host name equal
// to them without regard to case, never another one by its short name.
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

  // From now on a path component equal to one of these names (without
  // regard to case) binds only to a host name equal to it without regard to
  // case; when there is none it is missing, even where another host name has
  // it as its short name.
  void BindExactly(const std::vector<std::string>& names);

  // From now on each component of these DOS paths from the root
  // ("index.cfg", "kestrum\users") may be a symbolic link, to anywhere. A
  // folder so linked is held (FileSystem::HoldFolder) and entered, and a
  // folder of such a path that is made current is held too, so that it is
  // the boundary for everything below it; a file at the end of one is read
  // through its link, never written.
  void AllowLinks(const std::vector<std::string>& dosPaths);
  // True when a path (host names below the root) is one of those paths or a
  // folder on the way to one.
  bool LinkAllowed(const HostPath& components) const;

 private:
  bool BoundExactly(const std::string& part) const;

  FileSystem& fs_;
  HostPath current_;
  std::vector<std::string> exactNames_;           // in capitals
  std::vector<std::vector<std::string>> linked_;  // components in capitals
};

}  // namespace dov
