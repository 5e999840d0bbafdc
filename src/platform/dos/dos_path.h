// The DOS spelling of a folder of the drive: "C:\" for the root, otherwise
// "C:\" and the short names of the host names below the root, joined by
// backslashes ("C:\KESTRUM\USERS").
#pragma once

#include <string>

#include "platform/dos/file_system.h"

namespace dov {

std::string DosPathOf(FileSystem& fs, const HostPath& components);

// The short name (dotted) of one host name of a host folder; when the folder
// cannot be read, the short name the host name would have on its own.
std::string ShortNameIn(FileSystem& fs, const HostPath& folder, const std::string& hostName);

}  // namespace dov
