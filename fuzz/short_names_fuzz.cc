// DOS short names for the names of one folder. The input is cut at every
// "/" (which no host name can hold) into host names; empty names, "." and
// ".." and repeated names are left out, as no folder holds them.
//
// Checked for every folder:
//  - each short name is 8.3: a base of 1 to 8 characters, an extension of
//    at most 3, so at most one dot; only A-Z, 0-9, the codes 128 to 255 and
//    ! # $ % & ' ( ) - @ ^ _ { } ~ and the backquote;
//  - the short names are unique within the folder;
//  - they do not depend on the order in which the names are given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/short_names.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "short_names: %s (", what);
  for (unsigned char c : name) std::fprintf(stderr, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, ")\n");
  std::abort();
}

bool Allowed(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128) return true;
  return std::string_view("!#$%&'()-@^_{}~`").find(static_cast<char>(c)) != std::string_view::npos;
}

void CheckPart(const std::string& part, std::size_t minLength, std::size_t maxLength,
               const std::string& host) {
  if (part.size() < minLength || part.size() > maxLength) Fail("a part of the wrong length", host);
  for (unsigned char c : part)
    if (!Allowed(c)) Fail("a character a DOS name cannot hold", host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names;
  std::set<std::string> seen;
  while (true) {
    std::size_t cut = rest.find('/');
    std::string name(rest.substr(0, cut));
    if (!name.empty() && name != "." && name != ".." && seen.insert(name).second)
      names.push_back(name);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }

  const std::vector<dov::DosName> shorts = dov::MakeShortNames(names);
  if (shorts.size() != names.size()) Fail("not one short name for every name", "");
  std::map<std::string, std::string> byHost;
  std::set<std::string> dotted;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const dov::DosName& s = shorts[i];
    CheckPart(std::string(s.Base()), 1, 8, names[i]);
    CheckPart(std::string(s.Ext()), 0, 3, names[i]);
    const std::string full = s.Dotted();
    if (!dotted.insert(full).second) Fail("a short name given twice in one folder", full);
    byHost[names[i]] = full;
  }

  std::vector<std::string> reversed(names.rbegin(), names.rend());
  const std::vector<dov::DosName> again = dov::MakeShortNames(reversed);
  if (again.size() != reversed.size()) Fail("not one short name for every name", "");
  for (std::size_t i = 0; i < reversed.size(); ++i)
    if (again[i].Dotted() != byHost[reversed[i]])
      Fail("the short name depends on the order", reversed[i]);
  return 0;
}
