// index.cfg: its non-comment lines become ConfigLines; line 2 is the status
// text, the users path is always "kestrum\users".
#pragma once

namespace dov {
class Program;
void ReadConfiguration(Program& program);
}  // namespace dov
