// The record of the listing's folders. A host name that is its line's shown
// name in small letters, with its dot, takes no room of its own.
#include "index/listed_folders.h"

#include "platform/pc/dos_error.h"

namespace dov {

namespace {

constexpr std::size_t kShownName = 12;

// "NOTES    TXT" as "notes.txt".
void AppendLowerCaseName(std::string_view shown, std::string& out) {
  for (std::size_t i = 0; i < kShownName; ++i) {
    const char c = shown[i];
    if (i == 9 && c != ' ') out.push_back('.');
    if (c != ' ') out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
}

}  // namespace

void ListedFolders::Start() {
  paths_.clear();
  starts_.clear();
  kept_.clear();
}

void ListedFolders::Folder(const dov::HostPath& path, std::string_view dosPath) {
  starts_.push_back(static_cast<std::uint32_t>(paths_.size()));
  for (const std::string& name : path) paths_.append(name).push_back('/');
  if (paths_.size() > 0xFFFFFFFFu) Raise(err::kOutOfStringSpace);
  if (!keepNames_) return;
  if (!kept_.empty()) kept_.back().names.shrink_to_fit();
  kept_.push_back({std::string(dosPath), {}});
}

void ListedFolders::Entry(std::string_view line, std::string_view hostName) {
  if (!keepNames_ || kept_.empty() || line.size() < kShownName) return;
  std::string& names = kept_.back().names;
  names.append(line.substr(0, kShownName));
  const std::size_t nameAt = names.size();
  AppendLowerCaseName(line, names);
  const bool own = std::string_view(names).substr(nameAt) == hostName;
  names.resize(nameAt);
  if (!own) names.append(hostName);
  names.push_back('\0');
}

std::string_view ListedFolders::HostPath(std::size_t folder) const {
  const std::size_t end = folder + 1 < starts_.size() ? starts_[folder + 1] : paths_.size();
  return std::string_view(paths_).substr(starts_[folder], end - starts_[folder]);
}

bool ListedFolders::AppendHostName(std::size_t folder, std::string_view text, std::size_t& at,
                                   std::string& out) const {
  const std::string_view names = KeptNames(folder);
  if (text.size() < kShownName) return false;
  for (std::size_t i = at; i < names.size(); i = names.find('\0', i) + 1) {
    if (names.compare(i, kShownName, text.substr(0, kShownName)) != 0) continue;
    const std::size_t end = names.find('\0', i);
    if (end == i + kShownName)
      AppendLowerCaseName(text, out);
    else
      out.append(names.substr(i + kShownName, end - i - kShownName));
    at = end + 1;
    return true;
  }
  return false;
}

}  // namespace dov
