// The host names behind a listing's entry lines, folder by folder in the
// order the listing shows the folders; kept only when a caller asks for them.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace dov {

struct ListedFolder {
  std::string dosPath;   // as its header names it: "C:\KESTRUM\USERS\ANNA"
  std::string hostPath;  // below the drive's root, each name with a "/": "kestrum/users/anna/"
  // The host name of each entry line but "." and "..", in the order of the
  // lines, each followed by a NUL (which no host name holds); nothing but
  // the NUL for a host name that is the line's LowerCaseName.
  std::string names;
};

// The name of an entry line (its first 12 characters: "NOTES    TXT") in
// small letters, with its dot: "notes.txt".
inline void AppendLowerCaseName(std::string_view line, std::string& out) {
  const auto part = [&](std::size_t from, std::size_t width) {
    std::string_view p = line.substr(std::min(from, line.size()), width);
    while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
    return p;
  };
  const auto lower = [&](std::string_view p) {
    for (const char c : p)
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  };
  lower(part(0, 8));
  if (const std::string_view ext = part(9, 3); !ext.empty()) {
    out.push_back('.');
    lower(ext);
  }
}

// Every folder that the last listing wrote a section for.
struct ListedNames {
  std::vector<ListedFolder> folders;
};

}  // namespace dov
