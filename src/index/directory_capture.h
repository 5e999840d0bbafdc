// Directory capture: the batch file that makes the users directory current,
// the listing command, and index.dat made sure to exist.
#pragma once

namespace dov {
class Program;
void CaptureDirectory(Program& program);
}  // namespace dov
