// The steps of the browser loop. Besides the step boundary and the progress
// step, the loop tells the driver when it waits for a key, the only time the
// description editor may start, and asks whether an F2 press is waiting for
// the editor.
#pragma once

#include "index/steps.h"

namespace dov {

class BrowserSteps : public Steps {
 public:
  using Steps::Steps;
  virtual void SetWaitingForKey(bool waiting) = 0;
  virtual bool EditorDue() const = 0;
};

}  // namespace dov
