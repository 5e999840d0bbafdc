/*
 * Builds DOS spellings from host names, taking each short name from the listing of the folder that
 * holds it. DosPathOf goes down from the root and asks ShortNameIn once per level, and
 * DosPathOfFile puts that path before a relative name.
 */
#include "platform/dos/dos_path.h"

#include "platform/dos/short_names.h"

namespace dov {

std::string ShortNameIn(FileSystem& fs, const HostPath& folder, const std::string& hostName) {
  if (auto names = ReadFolderNames(fs, folder)) {
    std::vector<DosName> shortNames = MakeShortNames(*names);
    for (std::size_t i = 0; i < names->size(); ++i)
      if ((*names)[i] == hostName) return shortNames[i].Dotted();
  }
  // Not (or no longer) there: what the name would be on its own.
  return MakeShortNames({hostName}).front().Dotted();
}

std::string DosPathOf(FileSystem& fs, const HostPath& components) {
  std::string path = "C:\\";
  HostPath folder;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) path.push_back('\\');
    path += ShortNameIn(fs, folder, components[i]);
    // The next level is listed by its host name, not its short one.
    folder.push_back(components[i]);
  }
  return path;
}

std::string DosPathOfFile(FileSystem& fs, const HostPath& folder, std::string_view name) {
  std::string path;
  if (name.size() >= 2 && name[1] == ':') {
    // Kept as given, without the folder: "c:x" becomes "C:X".
    path = name;
  } else if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
    path = "C:" + std::string(name);
  } else {
    path = DosPathOf(fs, folder);
    if (path.back() != '\\') path.push_back('\\');
    path += name;
  }
  for (char& c : path) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return path;
}

}  // namespace dov
