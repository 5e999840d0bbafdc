// index.cfg: its non-comment lines become ConfigLines; line 2 is the status
// text, the users path is always "kestrum\users".
#pragma once

#include <array>
#include <cstddef>

#include "index/steps.h"
#include "platform/dos/dos_files.h"
#include "platform/pc/text.h"

namespace dov {

struct ConfigLines {
  std::array<Text, 11> slots{};  // slot 0 is never used
  Text& operator[](std::size_t n) { return slots[n]; }
  const Text& operator[](std::size_t n) const { return slots[n]; }
  const Text& UsersPath() const { return slots[1]; }
  const Text& StatusText() const { return slots[2]; }
};

// Reads index.cfg from the current directory into lines.
void ReadConfiguration(DosFiles& files, ConfigLines& lines, Steps& steps);

}  // namespace dov
