// An entry's host path. The parser knows the entry's folder, and the
// listing handed on the folder's host path; a file or folder line's own
// name is found by reading the folder's names again and making their short
// names as the listing made them (from every name of the folder, so the
// same names give the same short names): the name whose short name the
// line shows is the entry's. A short name is the only one of its form in
// its folder.
#include "index/entry_host_path.h"

#include <memory>
#include <vector>

#include "index/description_export.h"
#include "platform/dos/short_names.h"

namespace dov {

namespace {

constexpr std::size_t kEntryLine = 23;  // what a file or folder line gives
constexpr std::string_view kCut = "...";

// The first 12 characters of the entry line that lists a short name.
bool ShowsAs(const DosName& name, std::string_view shown) {
  char line[12];
  std::string_view base = name.Base().substr(0, 8);
  std::string_view ext = name.Ext();
  for (std::size_t i = 0; i < 12; ++i) line[i] = ' ';
  base.copy(line, base.size());
  ext.copy(line + 9, ext.size());
  return shown.substr(0, 12) == std::string_view(line, 12);
}

}  // namespace

std::optional<std::string> EntryHostPath(const EntryTable& entries, const ListedFolders& folders,
                                         FileSystem& fs, std::int64_t k) {
  const std::int64_t folder = FolderOf(entries, k);
  if (folder < 0 || static_cast<std::size_t>(folder) >= folders.size() || k >= entries.entryCount)
    return std::nullopt;
  const auto f = static_cast<std::size_t>(folder);
  std::string path(folders.HostPath(f));
  if (k == entries.folderStarts[f]) {
    if (path.empty()) return ".";
    path.pop_back();  // its "/"
    return path;
  }
  const std::string_view text = entries.entryText.at(k);
  if (text.size() != kEntryLine) return std::nullopt;
  HostPath hostFolder;
  for (std::size_t from = 0; from < path.size(); from = path.find('/', from) + 1)
    hostFolder.emplace_back(path.substr(from, path.find('/', from) - from));
  std::unique_ptr<HostFolder> open;
  if (fs.OpenFolder(hostFolder, open) != 0) return std::nullopt;
  std::string names;  // one after another, each where starts says
  std::vector<std::size_t> starts;
  std::string_view name;
  for (int e; (e = open->Next(name)) != kFolderEnd;) {
    if (e != 0) return std::nullopt;
    starts.push_back(names.size());
    names.append(name);
  }
  open.reset();
  std::vector<std::string_view> views(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i)
    views[i] = std::string_view(names).substr(
        starts[i], (i + 1 < starts.size() ? starts[i + 1] : names.size()) - starts[i]);
  std::vector<DosName> shortNames(views.size());
  MakeDosNames(views, shortNames.data());
  ForgetDosNameScratch();
  for (std::size_t i = 0; i < views.size(); ++i)
    if (!IsHiddenName(views[i]) && ShowsAs(shortNames[i], text)) return path.append(views[i]);
  return std::nullopt;
}

std::string HostPathOnScreen(std::string_view hostPath, std::size_t width) {
  std::string shown = HostNameToCp437(ExportField(hostPath, false, ExportFormat::kTabSeparated));
  if (shown.size() <= width) return shown;
  if (width < kCut.size()) return shown.substr(shown.size() - width);
  return std::string(kCut) + shown.substr(shown.size() - (width - kCut.size()));
}

}  // namespace dov
