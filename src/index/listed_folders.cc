// The record of the listing's folders. The listing writes a folder before
// those below it, so the folder above one handed on is the last one handed
// on or a folder above that: each folder keeps only its names below that
// folder, checked name by name against the path handed on (a folder whose
// path does not go on from any of them keeps its whole path), and a path is
// made again from the folder's names and those above it. A host name that
// is its line's shown name in small letters, with its dot, takes no room of
// its own.
#include "index/listed_folders.h"

#include <stdexcept>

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

template <typename T>
std::size_t HeldBy(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

}  // namespace

void ListedFolders::Start() {
  hostPieces_.clear();
  hostStarts_.clear();
  dosPieces_.clear();
  dosStarts_.clear();
  parents_.clear();
  line_.clear();
  names_.clear();
}

std::string_view ListedFolders::Piece(const std::string& pieces,
                                      const std::vector<std::uint32_t>& starts,
                                      std::size_t folder) {
  const std::size_t end = folder + 1 < starts.size() ? starts[folder + 1] : pieces.size();
  return std::string_view(pieces).substr(starts[folder], end - starts[folder]);
}

bool ListedFolders::Continues(std::uint32_t folder, const dov::HostPath& path, std::size_t& name,
                              std::string_view dosPath, std::size_t& dosAt) const {
  const std::string_view host = Piece(hostPieces_, hostStarts_, folder);
  std::size_t n = name;
  for (std::size_t at = 0; at < host.size(); ++n) {
    if (n >= path.size()) return false;
    const std::string& own = path[n];
    if (host.compare(at, own.size(), own) != 0 || host.size() <= at + own.size() ||
        host[at + own.size()] != '/')
      return false;
    at += own.size() + 1;
  }
  std::size_t d = dosAt;
  if (keepNames_) {
    const std::string_view dos = Piece(dosPieces_, dosStarts_, folder);
    if (dosPath.substr(d, dos.size()) != dos) return false;
    d += dos.size();
  }
  name = n;
  dosAt = d;
  return true;
}

void ListedFolders::Folder(const dov::HostPath& path, std::string_view dosPath) {
  // How far the folders of the line go on the path: each one's names must
  // follow those of the one above it, and leave at least one name over.
  std::size_t name = 0;
  std::size_t dosAt = 0;
  std::size_t above = 0;
  for (; above < line_.size(); ++above) {
    std::size_t n = name;
    std::size_t d = dosAt;
    if (!Continues(line_[above], path, n, dosPath, d) || n >= path.size()) break;
    name = n;
    dosAt = d;
  }
  line_.resize(above);
  if (size() >= kNoParent) Raise(err::kOutOfStringSpace);
  const auto folder = static_cast<std::uint32_t>(size());
  parents_.push_back(line_.empty() ? kNoParent : line_.back());
  line_.push_back(folder);
  hostStarts_.push_back(static_cast<std::uint32_t>(hostPieces_.size()));
  for (std::size_t n = name; n < path.size(); ++n) hostPieces_.append(path[n]).push_back('/');
  if (hostPieces_.size() > 0xFFFFFFFFu) Raise(err::kOutOfStringSpace);
  if (!keepNames_) return;
  dosStarts_.push_back(static_cast<std::uint32_t>(dosPieces_.size()));
  dosPieces_.append(dosPath.substr(dosAt));
  if (dosPieces_.size() > 0xFFFFFFFFu) Raise(err::kOutOfStringSpace);
  if (!names_.empty()) names_.back().shrink_to_fit();
  names_.emplace_back();
}

void ListedFolders::Entry(std::string_view line, std::string_view hostName) {
  if (!keepNames_ || names_.empty() || line.size() < kShownName) return;
  std::string& names = names_.back();
  names.append(line.substr(0, kShownName));
  const std::size_t nameAt = names.size();
  AppendLowerCaseName(line, names);
  const bool own = std::string_view(names).substr(nameAt) == hostName;
  names.resize(nameAt);
  if (!own) names.append(hostName);
  names.push_back('\0');
}

std::string ListedFolders::Made(const std::string& pieces, const std::vector<std::uint32_t>& starts,
                                std::size_t folder) const {
  std::size_t bytes = 0;
  for (auto f = static_cast<std::uint32_t>(folder); f != kNoParent; f = parents_.at(f))
    bytes += Piece(pieces, starts, f).size();
  std::string path(bytes, '\0');
  for (auto f = static_cast<std::uint32_t>(folder); f != kNoParent; f = parents_[f]) {
    const std::string_view piece = Piece(pieces, starts, f);
    bytes -= piece.size();
    piece.copy(path.data() + bytes, piece.size());
  }
  return path;
}

std::string ListedFolders::HostPath(std::size_t folder) const {
  return Made(hostPieces_, hostStarts_, folder);
}

std::string ListedFolders::DosPath(std::size_t folder) const {
  if (!keepNames_ || folder >= size()) throw std::out_of_range("ListedFolders::DosPath");
  return Made(dosPieces_, dosStarts_, folder);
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

std::size_t ListedFolders::KeptBytes() const {
  std::size_t bytes = hostPieces_.capacity() + dosPieces_.capacity() + HeldBy(hostStarts_) +
                      HeldBy(dosStarts_) + HeldBy(parents_) + HeldBy(line_) + HeldBy(names_);
  for (const std::string& names : names_) bytes += names.capacity();
  return bytes;
}

}  // namespace dov
