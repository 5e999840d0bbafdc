// What a phase sees of the run around it: the step boundary, where a
// pressed F2 or F10 gets its handler started, and the progress step, which
// paints the next cell of the start screen's progress bar. The driver
// implements both; a phase only calls them.
#pragma once

#include "platform/pc/key_traps.h"

namespace dov {

class Steps {
 public:
  explicit Steps(const KeyTraps& traps) : traps_(traps) {}
  virtual ~Steps() = default;
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;

  // The step boundary. With nothing pending it is one test of a flag.
  void ServiceTraps() {
    if (traps_.attention()) ServePendingTraps();
  }
  // The flag that the step boundary tests. Only another thread can set it
  // while the program works between two boundaries, and nothing clears it
  // there: a phase that finds it clear after a stretch of work without
  // boundaries knows that every boundary in that stretch would have found it
  // clear too, so the stretch was the same as one with its boundaries.
  bool TrapsWaiting() const { return traps_.attention(); }
  // Paints the next cell of the progress bar.
  virtual void ProgressStep() = 0;

 protected:
  // Starts the handler of a pending trap, if one may start now.
  virtual void ServePendingTraps() = 0;

 private:
  const KeyTraps& traps_;
};

}  // namespace dov
