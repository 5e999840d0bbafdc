// The list window: 21 entries on rows 3 to 23 and the highlight bar.
#pragma once

namespace dov {
class Program;
void RedrawList(Program& program);
}  // namespace dov
