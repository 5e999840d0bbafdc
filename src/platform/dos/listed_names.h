// The host names behind a listing's entry lines, folder by folder in the
// order the listing shows the folders; kept only when a caller asks for them.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/file_system.h"

namespace dov {

struct ListedFolder {
  std::string dosPath;  // as its header names it: "C:\KESTRUM\USERS\ANNA"
  HostPath path;        // host names below the drive's root
  // The host name of each entry line but "." and "..", in the order of the
  // lines, each followed by a NUL (which no host name holds).
  std::string names;
};

// Every folder that the last listing wrote a section for.
struct ListedNames {
  std::vector<ListedFolder> folders;
};

}  // namespace dov
