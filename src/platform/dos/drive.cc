// Resolution of DOS paths on drive C.
//
// A path is read as: an optional drive letter ("C:"; any other letter names
// no folder of this drive, so nothing below it exists), then components
// separated by "\" (or "/"). A leading separator starts at the root,
// otherwise at the current directory. "." is skipped, ".." goes up one
// folder and stays at the root there. Each other component is looked up in
// its folder: the host name spelled exactly so (as given, or with the codes
// 128 to 255 in UTF-8) wins; then the host names equal to it without regard
// to case, compared in code page 437, the first in byte order; then the
// short names the listing shows, except for the names bound exactly (the
// program's own: "sdir.txt" must never reach a user's "s dir.txt", whose
// short name is SDIR.TXT). A component that matches nothing keeps the
// spelling given (the codes 128 to 255 in UTF-8), so a file that is created
// gets the name as the program spells it.
//
// A symbolic link is a file, never a folder: a path through one leads
// nowhere (a folder on the way is missing), and a link as the last component
// exists but is no directory. The file services refuse to open a link. Only
// a link on a path allowed to be one is followed: one that leads to a folder
// is held and is that folder from then on, wherever it points; any other
// stays a file.
#include "platform/dos/drive.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/dos/dos_path.h"
#include "platform/dos/short_names.h"

namespace dov {

namespace {

struct Match {
  std::string hostName;
  bool isDirectory = false;
  bool isLink = false;
};

std::optional<Match> Existing(FileSystem& fs, const HostPath& folder, const std::string& hostName) {
  if (hostName.empty() || hostName.find('\0') != std::string::npos) return std::nullopt;
  HostPath path = folder;
  path.push_back(hostName);
  HostStat st;
  if (fs.Stat(path, st) != 0) return std::nullopt;
  return Match{hostName, st.kind == HostKind::kFolder, st.kind == HostKind::kLink};
}

// The host name in the folder that a DOS component names, if any.
std::optional<Match> FindInFolder(FileSystem& fs, const HostPath& folder, const std::string& part,
                                  bool byShortName) {
  if (auto exact = Existing(fs, folder, part)) return exact;
  const std::string hostSpelling = Cp437ToHostName(part);
  if (hostSpelling != part)
    if (auto exact = Existing(fs, folder, hostSpelling)) return exact;

  auto names = ReadFolderNames(fs, folder);
  if (!names) return std::nullopt;
  const std::string wanted = DosUpper(part);
  const std::string* best = nullptr;
  for (const std::string& name : *names) {
    if (name != part && HostNameToCp437(name) != part && DosUpper(name) != wanted &&
        DosUpper(HostNameToCp437(name)) != wanted)
      continue;
    if (!best || name < *best) best = &name;
  }
  if (!best && byShortName) {
    // By short name. A trailing dot names the same file as none.
    std::string bare = wanted;
    if (!bare.empty() && bare.back() == '.') bare.pop_back();
    std::vector<DosName> shortNames = MakeShortNames(*names);
    for (std::size_t i = 0; i < names->size(); ++i)
      if (shortNames[i].Dotted() == bare) {
        best = &(*names)[i];
        break;
      }
  }
  if (!best) return std::nullopt;
  return Existing(fs, folder, *best);
}

std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char ch : path) {
    if (ch == '\\' || ch == '/') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part.push_back(ch);
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

}  // namespace

Drive::Drive(FileSystem& fileSystem) : fs_(fileSystem) {}

std::string Drive::CurrentDosPath() const { return DosPathOf(fs_, current_); }

Drive::Resolved Drive::Resolve(std::string_view dosPath) const {
  Resolved r;
  bool onThisDrive = true;
  if (dosPath.size() >= 2 && dosPath[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
    onThisDrive = std::toupper(static_cast<unsigned char>(dosPath[0])) == 'C';
    dosPath.remove_prefix(2);
  }
  const bool fromRoot = !dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/');
  HostPath components = fromRoot ? HostPath{} : current_;
  std::vector<std::string> parts = SplitComponents(dosPath);

  bool found = onThisDrive;  // every folder so far exists
  bool lastExists = onThisDrive;
  bool lastIsDirectory = onThisDrive;  // the start is a folder
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool isLast = i + 1 == parts.size();
    if (part == ".") continue;
    if (part == "..") {
      if (found) {
        if (!components.empty()) components.pop_back();
        lastExists = lastIsDirectory = true;
      }
      continue;
    }
    if (!found) {
      components.push_back(Cp437ToHostName(part));
      continue;
    }
    std::optional<Match> match = FindInFolder(fs_, components, part, !BoundExactly(part));
    if (match) {
      components.push_back(match->hostName);
      lastExists = true;
      lastIsDirectory = match->isDirectory;
      if (match->isLink && LinkAllowed(components))
        lastIsDirectory = fs_.HoldFolder(components) == 0;
    } else {
      components.push_back(Cp437ToHostName(part));
      lastExists = false;
      lastIsDirectory = false;
    }
    if (!isLast && !lastIsDirectory) found = false;
  }

  r.parentExists = found;
  r.exists = found && lastExists;
  r.isDirectory = r.exists && lastIsDirectory;
  r.components = std::move(components);
  return r;
}

void Drive::BindExactly(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::string upper = DosUpper(name);
    if (std::find(exactNames_.begin(), exactNames_.end(), upper) == exactNames_.end())
      exactNames_.push_back(std::move(upper));
  }
}

void Drive::AllowLinks(const std::vector<std::string>& dosPaths) {
  for (const std::string& path : dosPaths) {
    std::vector<std::string> parts = SplitComponents(path);
    for (std::string& part : parts) part = DosUpper(part);
    if (!parts.empty()) linked_.push_back(std::move(parts));
  }
}

bool Drive::LinkAllowed(const HostPath& components) const {
  if (components.empty()) return false;
  for (const std::vector<std::string>& path : linked_) {
    if (components.size() > path.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < components.size(); ++i)
      same = DosUpper(HostNameToCp437(components[i])) == path[i];
    if (same) return true;
  }
  return false;
}

bool Drive::BoundExactly(const std::string& part) const {
  if (exactNames_.empty()) return false;
  const std::string upper = DosUpper(part);
  return std::find(exactNames_.begin(), exactNames_.end(), upper) != exactNames_.end();
}

bool Drive::ChangeDir(std::string_view dosPath) {
  Resolved r = Resolve(dosPath);
  if (!r.isDirectory) return false;
  current_ = std::move(r.components);
  // Where the file system holds no folders the path is resolved anew each time.
  if (LinkAllowed(current_)) fs_.HoldFolder(current_);
  return true;
}

}  // namespace dov
