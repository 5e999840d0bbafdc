// The program's command line. Without arguments it runs; "--help" (or "-h")
// and "--version" answer on standard output; "--export" (with "--json"
// after it for JSON Lines), "--check" and "--compact" work on the index
// without the browser; anything else is refused. The arguments are taken in
// order, and the first one decides: "--help foo" shows the help, "foo
// --help" refuses foo; a mode takes no argument but "--export --json".
#pragma once

#include <string>

#include "app/outside_browser.h"

namespace dov {

enum class ArgumentsAction {
  kRun,
  kHelp,
  kVersion,
  kRefuse,
  kMode,  // a mode outside the browser
};

struct Arguments {
  ArgumentsAction action = ArgumentsAction::kRun;
  OutsideMode mode = OutsideMode::kExport;  // the mode, for kMode
  std::string refused;                      // the argument refused, for kRefuse
};

Arguments ReadArguments(int argc, const char* const* argv);

// What --help prints: what the program does, where to start it, the keys,
// the files and the exit statuses.
const char* HelpText();
// What --version prints: "dovralin 1.4".
const char* VersionText();
// The line written to standard error for a refused argument (with its line
// end), naming it.
std::string RefusalText(const std::string& refused);

// The threads that read the users folder at start: the setting (the
// DOVRALIN_THREADS environment variable, for benchmarks) when it is a number
// from 1 to 64, otherwise the machine's cores. 1 is the calling thread alone.
int ListingThreads(const char* setting);

}  // namespace dov
