// The modes that work on the index outside the browser: --export (and
// --export --json), --check and --compact. Each runs in the drive folder as
// a run does, on a PC whose screen is shown nowhere, with no terminal, no
// tune and no key; it takes the users folder's lock as a run does, writes
// its results through Out and every problem as one line through Err, and
// gives the exit status: 0 done, 1 after an error or a finding.
#pragma once

#include <string_view>

#include "platform/dos/file_system.h"

namespace dov {

enum class OutsideMode { kExport, kExportJson, kCheck, kCompact };

class ModeOutput {
 public:
  virtual ~ModeOutput() = default;
  virtual void Out(std::string_view bytes) = 0;  // standard output
  virtual void Err(std::string_view line) = 0;   // standard error, one line with its LF
};

// The listing's folders are read on threads threads.
int RunOutsideBrowser(OutsideMode mode, FileSystem& disk, ModeOutput& output, int threads = 1);

}  // namespace dov
