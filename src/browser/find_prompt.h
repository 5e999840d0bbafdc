// The find prompt on row 25: "Find: " and a text of up to 60 characters.
#pragma once

#include <optional>

#include "index/steps.h"
#include "platform/pc/console.h"
#include "platform/pc/text.h"

namespace dov {

// What the browser keeps of its finds: the text last searched for, which
// the next prompt opens with.
struct FindState {
  Text lastText;
};

// Shows the prompt over row 25 in the status line's colours, with the last
// text searched for and the cursor at its end, and takes the text with the
// line input's keys. Enter gives the text (kept as the last one searched
// for); Esc, Ctrl-C, F10 and an empty text give nothing. Row 25, the colours
// and the cursor are as they were when it returns.
std::optional<Text> AskFindText(Console& console, FindState& find, Steps& steps);

}  // namespace dov
