/*
 * Collects a folder's names, all or nothing: a read that fails midway gives nullopt, not a partial
 * list.
 */
#include "platform/dos/file_system.h"

namespace dov {

std::optional<std::vector<std::string>> ReadFolderNames(FileSystem& fs, const HostPath& folder) {
  std::unique_ptr<HostFolder> open;
  if (fs.OpenFolder(folder, open) != 0) return std::nullopt;
  std::vector<std::string> names;
  for (;;) {
    std::string_view name;
    const int e = open->Next(name);
    if (e == kFolderEnd) return names;
    if (e != 0) return std::nullopt;
    // Copied, because the view ends with the next call.
    names.emplace_back(name);
  }
}

}  // namespace dov
