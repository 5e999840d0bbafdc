// Directory capture: the batch file that makes the users directory current,
// the listing command, and index.dat made sure to exist.
#pragma once

#include <string_view>

#include "index/steps.h"
#include "platform/dos/command_shell.h"
#include "platform/dos/dos_files.h"

namespace dov {

// Makes usersPath (relative to the start directory) current through the
// interpreter, has it write the listing into sdir.txt there, and makes sure
// index.dat exists there. Three progress steps. A listing that could not be
// written whole is the run's error (61 for a full disk).
void CaptureDirectory(std::string_view usersPath, DosFiles& files, CommandShell& shell,
                      Steps& steps);

}  // namespace dov
