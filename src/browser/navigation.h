// The browser loop and its navigation keys.
#pragma once

namespace dov {
class Program;
[[noreturn]] void RunBrowser(Program& program);
void HandleNavigationKey(Program& program);
}  // namespace dov
