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
  // the NUL for a host name that is the line's name in small letters
  // (AppendLowerCaseName).
  std::string names;
};

// The name of an entry line (its first 12 characters: "NOTES    TXT") in
// small letters, with its dot: "notes.txt".
inline void AppendLowerCaseName(std::string_view line, std::string& out) {
  char name[12];
  std::size_t n = 0;
  const auto part = [&](std::size_t from, std::size_t width) {
    std::string_view p = line.substr(std::min(from, line.size()), width);
    while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
    for (const char c : p) name[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return !p.empty();
  };
  part(0, 8);
  const std::size_t dot = n++;
  name[dot] = '.';
  if (!part(9, 3)) --n;
  out.append(name, n);
}

// Every folder that the last listing wrote a section for.
struct ListedNames {
  std::vector<ListedFolder> folders;
};

}  // namespace dov
