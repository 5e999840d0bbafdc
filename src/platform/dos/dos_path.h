// The DOS spelling of a folder of the drive: "C:\" for the root, otherwise
// "C:\" and the short names of the host names below the root, joined by
// backslashes ("C:\KESTRUM\USERS").
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/file_system.h"

namespace dov {

std::string DosPathOf(FileSystem& fs, const HostPath& components);

// The full DOS path in capitals of a file name given relative to a folder
// (host names below the root), from the root ("\\x") or with a drive
// letter: the folders by their short names, the file's own name as given
// ("C:\\KESTRUM\\USERS\\INDEX.DAT").
std::string DosPathOfFile(FileSystem& fs, const HostPath& folder, std::string_view name);

// The short name (dotted) of one host name of a host folder; when the folder
// cannot be read, the short name the host name would have on its own.
std::string ShortNameIn(FileSystem& fs, const HostPath& folder, const std::string& hostName);

}  // namespace dov
