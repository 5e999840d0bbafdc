// Directory capture: the batch file that makes the users directory current,
// the listing command, and index.dat made sure to exist.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "index/steps.h"
#include "platform/dos/command_shell.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive_lock.h"

namespace dov {

// How long a run waits for another run on the same drive (or share) to let
// a lock go.
inline constexpr std::chrono::milliseconds kDriveLockPatience{60000};

// The time a wait for a lock runs on: the steady clock and the thread's
// sleep (SteadyWaitClock), or a clock of a test's that moves as it is told.
class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  virtual void Sleep(std::chrono::milliseconds pause) = 0;
};
WaitClock& SteadyWaitClock();

// Takes the drive's lock, which keeps the temporary files of two runs on one
// drive apart; while another run holds it, tries again with a step boundary
// between the tries (so F10 ends the wait). Error 70 when it is still held
// after patience, as clock tells it.
DriveLock LockDrive(const Drive& drive, Steps& steps,
                    std::chrono::milliseconds patience = kDriveLockPatience,
                    WaitClock& clock = SteadyWaitClock());

// What a run holds while its temporary files are in use: the start folder's
// lock from before the batch file, the lock of the folder the listing goes
// in (the users folder) from before the listing, and the listing file it
// made, until the listing reader has deleted it. While it holds the listing,
// a signal that ends the process removes it (FileSystem::RemoveAtSignal).
// Destroyed, it lets the locks go and deletes nothing.
class CaptureHold {
 public:
  CaptureHold(const Drive& drive, Steps& steps,
              std::chrono::milliseconds patience = kDriveLockPatience,
              WaitClock& clock = SteadyWaitClock());
  ~CaptureHold();
  CaptureHold(const CaptureHold&) = delete;
  CaptureHold& operator=(const CaptureHold&) = delete;

  // The start folder's lock, before the batch file.
  void LockStartFolder();
  // The lock of the current folder, where the listing goes, waited for as
  // the drive's is. It is the start folder's lock when the current folder is
  // that one. While another run holds it the start folder is let go (its
  // batch file is gone by then), so two runs whose folders are each other's
  // never wait for each other. A folder that cannot be opened is raised,
  // named by its DOS path.
  void LockCurrentFolder();
  // True when the listing's folder is the start folder: the users folder
  // could not be made current.
  bool listedStartFolder() const { return listedStartFolder_; }

  // The file of that name in the current folder is the run's own listing
  // from now on.
  void TakeListing(std::string_view name);
  // The same from the moment the interpreter makes a file of that name as
  // the target of its output in the listing's folder, once that is locked,
  // until LetGo: a listing is the run's while it is being written.
  void TakeListingWhenMade(DosShell& shell, std::string name);

  // The run is done with its listing: a listing of its own that is still
  // there is deleted, unless errorFile (the file of the error the run ends
  // with) is that listing, and the locks are let go. Never raises.
  void LetGo(std::string_view errorFile = {});

 private:
  const Drive& drive_;
  Steps& steps_;
  std::chrono::milliseconds patience_;
  WaitClock& clock_;
  std::optional<DriveLock> start_;
  std::optional<DriveLock> listingFolder_;
  bool listedStartFolder_ = false;
  // The listing made: where it is and which file it is.
  std::optional<HostPath> listing_;
  std::uint64_t listingDevice_ = 0;
  std::uint64_t listingInode_ = 0;
  std::string listingDosPath_;
  DosShell* watched_ = nullptr;  // the interpreter told to hand over the listing
};

// Makes usersPath (relative to the start directory) current through the
// interpreter, has it write the listing into sdir.txt there, and makes sure
// index.dat exists there. Three progress steps. A listing that could not be
// written whole is the run's error (61 for a full disk), named sdir.txt.
// With a hold, the listing's folder is locked before the listing, and the
// listing is the hold's once it is written (from the moment it is made,
// where the hold takes it when made).
void CaptureDirectory(std::string_view usersPath, DosFiles& files, CommandShell& shell,
                      Steps& steps, CaptureHold* hold = nullptr);

}  // namespace dov
