// The command interpreter: runs one command line and returns when it is
// done. It shares the drive's current directory with the program; what it
// writes without redirection goes to the screen at the cursor. The key traps
// are inactive while a command runs.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "base/pod_array.h"
#include "platform/dos/listing_report.h"
#include "platform/pc/dos_error.h"

namespace dov {

class Drive;
class ListingObserver;
class Screen;
class KeyTraps;

class CommandShell {
 public:
  virtual ~CommandShell() = default;
  // A line over 124 characters is error 5.
  virtual void RunCommand(std::string_view line) = 0;
  // The failure with which the output of the last command line could not be
  // put whole into the target of its > or >> (the target could not be made,
  // or a write failed), if there was one, named by the target's full DOS
  // path. The interpreter has shown its message for it and gone on; the
  // target does not hold the whole output.
  virtual std::optional<DosError> OutputError() const = 0;
};

// The interpreter, in-process: batch files, cd, del, dir (/ogn, /s), echo
// on and off, and > redirection.
class DosShell : public CommandShell {
 public:
  DosShell(Drive& drive, Screen& screen, KeyTraps& traps);
  void RunCommand(std::string_view line) override;
  std::optional<DosError> OutputError() const override { return outputError_; }

  // The folders that the listings of every dir command so far could not
  // read whole.
  const ListingReport& listingReport() const { return listingReport_; }
  // The threads that read the folders of dir /s (1, the start: the calling
  // thread alone).
  void SetListingThreads(int threads) { listingThreads_ = threads; }
  int ListingThreads() const { return listingThreads_; }
  // The observer that every dir command hands its listing to (nullptr, the
  // start: none).
  void ObserveListings(ListingObserver* observer) { observer_ = observer; }
  // Called with the target of a > redirection, as the line names it, once
  // the target is made and before the output goes into it (the folder
  // current then is the target's). It must not throw. Empty: none is
  // called.
  void SetOnTargetMade(std::function<void(std::string_view target)> made) {
    onTargetMade_ = std::move(made);
  }
  // Where the output of a > redirection is held (nullptr, the start: none).
  // While one is set, what a command writes into the target of its > is
  // kept in *held (replacing what it held, in its room) and written into the
  // target in one go once the command is done, so that nothing is written
  // while a listing reads the folders; the bytes stay in *held afterwards,
  // for whoever reads the target next. The target is made at the same
  // moment either way, and a failure is reported the same way.
  void HoldOutput(PodArray<char>* held) { held_ = held; }

 private:
  Drive& drive_;
  Screen& screen_;
  KeyTraps& traps_;
  std::optional<DosError> outputError_;
  ListingReport listingReport_;
  int listingThreads_ = 1;
  ListingObserver* observer_ = nullptr;
  std::function<void(std::string_view)> onTargetMade_;
  PodArray<char>* held_ = nullptr;
};

}  // namespace dov
