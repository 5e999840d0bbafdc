// DOS 8.3 names for host names, as the listing shows them and as the
// interpreter's commands accept them: unique in a folder, never a control code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dov {

// A short name, held in place: the part before the dot (at most 8
// characters; a "~" number of more than seven digits makes it up to 11) and
// the extension (at most 3).
struct DosName {
  static constexpr std::size_t kBaseRoom = 12;
  char base[kBaseRoom];
  char ext[3];
  std::uint8_t baseLength = 0;
  std::uint8_t extLength = 0;

  std::string_view Base() const { return {base, baseLength}; }
  std::string_view Ext() const { return {ext, extLength}; }
  // Appends "BASE.EXT", or "BASE" without an extension.
  void AppendDotted(std::string& out) const {
    out.append(base, baseLength);
    if (extLength > 0) {
      out.push_back('.');
      out.append(ext, extLength);
    }
  }
  std::string Dotted() const {
    std::string out;
    AppendDotted(out);
    return out;
  }
};

// A name beginning with "." is hidden.
inline bool IsHiddenName(std::string_view hostName) {
  return !hostName.empty() && hostName[0] == '.';
}

// UTF-8 to code page 437; "_" for a character without a code and for every
// byte that is not valid UTF-8. ASCII bytes stay as they are.
std::string HostNameToCp437(std::string_view hostName);

// A name spelled in code page 437 as a host name: the codes 128 to 255 in
// UTF-8, everything else as it is.
std::string Cp437ToHostName(std::string_view dosName);

// Upper case in code page 437.
std::uint8_t DosUpper(std::uint8_t code);
std::string DosUpper(std::string_view text);

// The short names of all the names of one folder, in the order given.
std::vector<DosName> MakeShortNames(const std::vector<std::string>& hostNames);
// The same into out (as many as there are names); any thread may call it.
// Each thread keeps what it needs for this from one folder to the next, as
// much as its largest folder took; ForgetDosNameScratch gives it back
// (when the listing does: platform/dos/folder_reader.cc).
void MakeDosNames(std::span<const std::string_view> hostNames, DosName* out);
void ForgetDosNameScratch();

}  // namespace dov
