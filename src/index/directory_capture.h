// Directory capture: the batch file that makes the users directory current,
// the listing command, and index.dat made sure to exist.
#pragma once

#include <chrono>
#include <string_view>

#include "index/steps.h"
#include "platform/dos/command_shell.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive_lock.h"

namespace dov {

// How long a run waits for another run on the same drive to let the
// drive's lock go.
inline constexpr std::chrono::milliseconds kDriveLockPatience{60000};

// Takes the drive's lock, which keeps the temporary files of two runs on one
// drive apart; while another run holds it, tries again with a step boundary
// between the tries (so F10 ends the wait). Error 70 when it is still held
// after patience.
DriveLock LockDrive(const Drive& drive, Steps& steps,
                    std::chrono::milliseconds patience = kDriveLockPatience);

// Makes usersPath (relative to the start directory) current through the
// interpreter, has it write the listing into sdir.txt there, and makes sure
// index.dat exists there. Three progress steps. A listing that could not be
// written whole is the run's error (61 for a full disk).
void CaptureDirectory(std::string_view usersPath, DosFiles& files, CommandShell& shell,
                      Steps& steps);

}  // namespace dov
