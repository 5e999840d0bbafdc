// The DOS spelling of a folder of the drive: "C:\" for the root, otherwise
// "C:\" and the short names of the host names below the root, joined by
// backslashes ("C:\KESTRUM\USERS").
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dov {

std::string DosPathOf(const std::filesystem::path& root,
                      const std::vector<std::string>& components);

// The short name (dotted) of one host name of a host folder; when the folder
// cannot be read, the short name the host name would have on its own.
std::string ShortNameIn(const std::filesystem::path& folder, const std::string& hostName);

}  // namespace dov
