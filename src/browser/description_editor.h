// The F2 handler: types a description for the entry under the highlight bar.
#pragma once

namespace dov {
class Program;
void EditDescription(Program& program);
}  // namespace dov
