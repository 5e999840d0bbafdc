// The run's own flags, kept with the traps that read them.
#pragma once

#include "platform/pc/text.h"

namespace dov {

struct RunError {
  int errorNumber = 0;
  Text deviceText;  // the most recent critical device error of the run
};

struct RunFlags {
  bool errorTrapArmed = false;
  bool inErrorTrap = false;  // no handler starts any more
  // The F2 handler may start only while the browser waits for a key.
  bool browserWaiting = false;
  RunError runError;
};

}  // namespace dov
