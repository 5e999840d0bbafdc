#include "platform/dos/dos_path.h"

#include "platform/dos/short_names.h"
#include "platform/host/host_open.h"

namespace dov {

std::string ShortNameIn(const std::filesystem::path& folder, const std::string& hostName) {
  if (auto names = ReadFolderNames(folder)) {
    std::vector<ShortName> shortNames = MakeShortNames(*names);
    for (std::size_t i = 0; i < names->size(); ++i)
      if ((*names)[i] == hostName) return shortNames[i].Dotted();
  }
  // Not (or no longer) there: what the name would be on its own.
  return MakeShortNames({hostName}).front().Dotted();
}

std::string DosPathOf(const std::filesystem::path& root,
                      const std::vector<std::string>& components) {
  std::string path = "C:\\";
  std::filesystem::path folder = root;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) path.push_back('\\');
    path += ShortNameIn(folder, components[i]);
    folder /= components[i];
  }
  return path;
}

}  // namespace dov
