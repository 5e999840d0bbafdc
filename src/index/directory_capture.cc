// Directory capture. The users directory is made current indirectly: a
// two-line batch file in the start directory changes to it, and is then
// deleted by its absolute name, since the start directory is no longer
// current. The listing command writes sdir.txt in the users directory, and
// index.dat is opened for appending and closed again, which creates a
// missing one empty and leaves an existing one untouched.
//
// Choices made here:
//  - Two runs on one drive would share dummy.bat and sdir.txt: one could
//    delete the listing the other is about to read. So the driver holds the
//    drive's lock (drive_lock.h) from before the batch file until the
//    listing reader has deleted sdir.txt. A second run waits for it with its
//    start screen up, trying again every few milliseconds (at most 20) with
//    a step boundary between the tries, so F10 ends the wait as it ends any
//    other step; after 60 seconds the wait is error 70 (a lock held
//    elsewhere).
//  - The outcome of the batch file and of the delete is never examined. The
//    listing is: when the interpreter could not put it whole into sdir.txt
//    (it could not make the file, or a write failed), it has shown its
//    message and the phase raises that failure (61 for a full disk, 75 for a
//    pipe or device named sdir.txt), so a cut listing is never shown as if
//    it were the whole tree.
//
// Every file failure comes from the file services with its error number and
// ends the run.
#include "index/directory_capture.h"

#include <algorithm>
#include <string>
#include <thread>

#include "index/description_file.h"
#include "platform/pc/dos_error.h"

namespace dov {

DriveLock LockDrive(const Drive& drive, Steps& steps, std::chrono::milliseconds patience) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::chrono::milliseconds pause = 1ms;
  for (;;) {
    if (std::optional<DriveLock> lock = DriveLock::TryTake(drive)) return std::move(*lock);
    steps.ServiceTraps();
    if (std::chrono::steady_clock::now() >= deadline) Raise(err::kPermissionDenied);
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::milliseconds>(pause * 2, 20ms);
    steps.ServiceTraps();
  }
}

void CaptureDirectory(std::string_view usersPath, DosFiles& files, CommandShell& shell,
                      Steps& steps) {
  files.OpenOutput("dummy.bat");  // replaced whole when it exists
  steps.ServiceTraps();
  files.WriteLine("@echo off");
  steps.ServiceTraps();
  files.WriteLine("cd " + std::string(usersPath));
  steps.ServiceTraps();
  files.Close();
  steps.ServiceTraps();

  shell.RunCommand("dummy");
  steps.ServiceTraps();
  shell.RunCommand("del C:\\dummy.bat");
  steps.ServiceTraps();
  steps.ProgressStep();
  steps.ServiceTraps();

  shell.RunCommand("dir /ogn/s > sdir.txt");
  if (std::optional<DosError> error = shell.OutputError()) throw *error;
  steps.ServiceTraps();
  steps.ProgressStep();
  steps.ServiceTraps();

  files.OpenAppend(kDescriptionFileName);  // nothing is written
  files.Close();
  steps.ServiceTraps();
  steps.ProgressStep();
}

}  // namespace dov
