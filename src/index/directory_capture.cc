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
//  - Two start folders whose users folders are links to one share would
//    share sdir.txt in the same way, under two drive locks. So the folder
//    the listing goes in is locked too, from right before the listing until
//    sdir.txt is deleted, and two runs on one share take turns there. A run
//    that waits for that lock lets its start folder go meanwhile (its batch
//    file is gone), so no two runs ever hold a lock the other waits for.
//  - sdir.txt is deleted on every way out of a run that made it (the error
//    trap, F10, the standard error report), as the listing reader deletes
//    it, while the run still holds the folder's lock, and only when the name
//    still gives the file the run made; the one exception is an error about
//    sdir.txt itself, which leaves the file for the operator to look at.
//    A signal that ends the run (SIGINT, SIGTERM, SIGHUP, SIGQUIT) removes
//    it by the same rule (FileSystem::RemoveAtSignal). The listing is the
//    run's from the moment the interpreter has made the file, before the
//    first line goes in, so that a signal while the listing of a large tree
//    is written takes it away too.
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
#include <functional>
#include <string>
#include <thread>

#include "index/description_file.h"
#include "index/listing_reader.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_ops.h"
#include "platform/pc/dos_error.h"

namespace dov {

namespace {

// Takes a folder's lock, trying again with step boundaries between the
// tries; busy runs once before the first pause.
DriveLock LockFolder(const Drive& drive, const HostPath& folder, Steps& steps,
                     std::chrono::milliseconds patience, WaitClock& clock,
                     const DriveLock* covering, const std::function<void()>& busy) {
  using namespace std::chrono_literals;
  const auto deadline = clock.Now() + patience;
  std::chrono::milliseconds pause = 1ms;
  for (bool first = true;; first = false) {
    if (std::optional<DriveLock> lock = DriveLock::TryTake(drive, folder, covering))
      return std::move(*lock);
    if (first && busy) {
      busy();
      covering = nullptr;
    }
    steps.ServiceTraps();
    if (clock.Now() >= deadline) Raise(err::kPermissionDenied);
    clock.Sleep(pause);
    pause = std::min<std::chrono::milliseconds>(pause * 2, 20ms);
    steps.ServiceTraps();
  }
}

class SteadyClock : public WaitClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  void Sleep(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

}  // namespace

WaitClock& SteadyWaitClock() {
  static SteadyClock clock;
  return clock;
}

DriveLock LockDrive(const Drive& drive, Steps& steps, std::chrono::milliseconds patience,
                    WaitClock& clock) {
  return LockFolder(drive, {}, steps, patience, clock, nullptr, nullptr);
}

CaptureHold::CaptureHold(const Drive& drive, Steps& steps, std::chrono::milliseconds patience,
                         WaitClock& clock)
    : drive_(drive), steps_(steps), patience_(patience), clock_(clock) {}

CaptureHold::~CaptureHold() {
  if (watched_) watched_->SetOnTargetMade({});
  if (listing_) drive_.fileSystem().RemoveAtSignal({}, 0, 0);
}

void CaptureHold::LockStartFolder() { start_ = LockDrive(drive_, steps_, patience_, clock_); }

void CaptureHold::LockCurrentFolder() {
  const HostPath folder = drive_.current();
  listedStartFolder_ = folder.empty();
  try {
    listingFolder_ = LockFolder(drive_, folder, steps_, patience_, clock_,
                                start_ ? &*start_ : nullptr, [this] { start_.reset(); });
  } catch (DosError& error) {
    if (error.fileName().empty()) error.SetFileName(DosPathOf(drive_.fileSystem(), folder));
    throw;
  }
}

void CaptureHold::TakeListing(std::string_view name) {
  const Drive::Resolved r = drive_.Resolve(name);
  FileSystem& fs = drive_.fileSystem();
  HostStat st;
  if (!r.exists || fs.Stat(r.components, st) != 0 || st.kind != HostKind::kFile) return;
  if (listing_ == r.components && listingDevice_ == st.device && listingInode_ == st.inode)
    return;  // taken already
  listing_ = r.components;
  listingDevice_ = st.device;
  listingInode_ = st.inode;
  listingDosPath_ = DosPathOfFile(fs, drive_.current(), name);
  // Where it cannot be marked, a signal leaves it.
  fs.RemoveAtSignal(*listing_, st.device, st.inode);
}

void CaptureHold::TakeListingWhenMade(DosShell& shell, std::string name) {
  watched_ = &shell;
  shell.SetOnTargetMade([this, name = std::move(name)](std::string_view target) {
    // Only in the listing's folder, once it is locked.
    if (target != name || !listingFolder_) return;
    try {
      TakeListing(target);
    } catch (...) {
      // Taken once the listing is written, or never.
    }
  });
}

void CaptureHold::LetGo(std::string_view errorFile) {
  try {
    if (listing_ && (errorFile.empty() || errorFile != listingDosPath_)) {
      FileSystem& fs = drive_.fileSystem();
      HostStat st;
      if (fs.Stat(*listing_, st) == 0 && st.kind == HostKind::kFile &&
          st.device == listingDevice_ && st.inode == listingInode_)
        fs.Remove(*listing_);
    }
  } catch (...) {
    // The listing stays; the locks go all the same.
  }
  if (watched_) {
    watched_->SetOnTargetMade({});
    watched_ = nullptr;
  }
  if (listing_) drive_.fileSystem().RemoveAtSignal({}, 0, 0);
  listing_.reset();
  listingFolder_.reset();
  start_.reset();
}

void CaptureDirectory(std::string_view usersPath, DosFiles& files, CommandShell& shell,
                      Steps& steps, CaptureHold* hold) {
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

  if (hold) {
    hold->LockCurrentFolder();
    steps.ServiceTraps();
  }
  shell.RunCommand("dir /ogn/s > sdir.txt");
  if (std::optional<DosError> error = shell.OutputError()) throw *error;
  if (hold) hold->TakeListing(kListingFileName);
  steps.ServiceTraps();
  steps.ProgressStep();
  steps.ServiceTraps();

  files.OpenAppend(kDescriptionFileName);  // nothing is written
  files.Close();
  steps.ServiceTraps();
  steps.ProgressStep();
}

}  // namespace dov
