// The PC's line input into a fixed field at the cursor: overwrite and insert
// mode, the editing keys, the 255-character limit, and the echo by the
// screen's writing rules.
#pragma once

#include "platform/pc/console.h"
#include "platform/pc/text.h"

namespace dov {

struct LineInputResult {
  Text line;               // at most the options' maxLength characters
  bool broken = false;     // ended by Ctrl-C: "*Break*" has been written
  bool cancelled = false;  // a prompt closed without its line (Esc, Ctrl-C, F10)
};

// How a line is taken. The description input takes the defaults.
struct LineInputOptions {
  std::size_t maxLength = 255;
  // The line starts with this text, echoed at the cursor, and the cursor at
  // its end.
  Text initial;
  // A prompt on one row: Esc and Ctrl-C close it without a line (cancelled),
  // Enter writes no line end, and an F10 press closes it at once (cancelled)
  // so that its handler runs at the next step boundary.
  bool prompt = false;
};

// Reads one line. Enter ends it and writes a line end; Ctrl-C discards the
// keys still waiting, writes "*Break*" at the end of the typed text and ends
// it with broken set. Waits with Keyboard::WaitKey.
LineInputResult InputLine(Console& console, const LineInputOptions& options = {});

}  // namespace dov
