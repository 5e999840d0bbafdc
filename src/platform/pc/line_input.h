// The PC's line input into a fixed field at the cursor: overwrite and insert
// mode, the editing keys, the 255-character limit, and the echo by the
// screen's writing rules.
#pragma once

#include "platform/pc/console.h"
#include "platform/pc/text.h"

namespace dov {

struct LineInputResult {
  Text line;            // at most 255 characters
  bool broken = false;  // ended by Ctrl-C: "*Break*" has been written
};

// Reads one line. Enter ends it and writes a line end; Ctrl-C discards the
// keys still waiting, writes "*Break*" at the end of the typed text and ends
// it with broken set. Waits with Keyboard::WaitKey.
LineInputResult InputLine(Console& console);

}  // namespace dov
