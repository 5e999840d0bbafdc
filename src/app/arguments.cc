/*
 * Turns the command line into an Arguments value and supplies the texts that answer it.
 * ReadArguments only classifies: it prints nothing and starts nothing, so its caller acts on the
 * returned action and hands the refused argument on to RefusalText. ListingThreads stands apart
 * from this and reads a setting passed in as text. No function here keeps state between calls, so
 * they can be called in any order.
 */
#include "app/arguments.h"

#include <cstdlib>
#include <string_view>
#include <thread>

#ifndef DOVRALIN_VERSION
#error "DOVRALIN_VERSION is set by the build"
#endif

namespace dov {

namespace {

// Ends every refusal. The same line opens kHelp as a separate copy, so a new option has to be
// added to both and to ReadArguments.
constexpr const char* kUsage =
    "Usage: dovralin [--help | --version | --export [--json] | --check | --compact]\n";

// One string built from adjacent literals, so each line needs its own \n. Backslashes meant for
// the reader are doubled.
constexpr const char* kHelp =
    "Usage: dovralin [--help | --version | --export [--json] | --check | --compact]\n"
    "\n"
    "Keeps a browsable index of what the users of the host system kestrum store\n"
    "below its users directory, and lets you attach a one-line description to\n"
    "any entry. It shows an 80x25 colour text screen in the terminal, which must\n"
    "be at least 80 columns by 25 lines.\n"
    "\n"
    "Start it without arguments in the folder that stands for drive C. That\n"
    "folder must hold index.cfg; kestrum/users below it is what gets indexed\n"
    "(without kestrum/users, the start folder itself is).\n"
    "\n"
    "Keys:\n"
    "  Down, Up     move the highlight bar one entry\n"
    "  PgDn, PgUp   move it 24 entries\n"
    "  Home, End    back to the first entries; to the last entry\n"
    "  F3           find: type a text (letters in either case) and Enter; the bar\n"
    "               goes to the next entry whose text or description holds it\n"
    "  Enter        show on the bottom line where the entry under the bar is on\n"
    "               the host (its path below the start folder), until the next key\n"
    "  F2           type a description for the entry under the bar; Enter stores it\n"
    "  F10          leave\n"
    "  Esc, a digit in the list: that function key (Esc 2 is F2, Esc 3 is F3, Esc 0\n"
    "               is F10), for terminals that keep F10 for their menu\n"
    "  Ctrl-C       in the description input: leave at once, storing nothing\n"
    "\n"
    "Files:\n"
    "  index.cfg                in the start folder: the second line that is not\n"
    "                           a comment (#) is the status line; lines end in\n"
    "                           CR LF (with LF alone the status line is empty)\n"
    "  kestrum/users/index.dat  the descriptions, one 70-byte record each; a run\n"
    "                           only appends to it, --compact rewrites it\n"
    "  dummy.bat, kestrum/users/sdir.txt\n"
    "                           made and removed again at every start\n"
    "\n"
    "Outside the browser (started in the same folder; no terminal is needed, and\n"
    "each waits for a run that is starting on the same drive or share):\n"
    "  --export         every entry that shows a description, one line each, as\n"
    "                   tab-separated values with a header line: folder, name,\n"
    "                   host path, description (UTF-8; tab, line ends and \\ are\n"
    "                   written \\t \\n \\r \\\\)\n"
    "  --export --json  the same as JSON Lines\n"
    "  --check          tells how index.dat reads: records, whole records, torn\n"
    "                   tail, NUL bytes, Ctrl-Z, superseded and unmatched records\n"
    "  --compact        rewrites index.dat with only the last record of every\n"
    "                   key; the descriptions shown stay exactly the same, and\n"
    "                   the file keeps its permissions, owner and group\n"
    "  --export and --check also work where kestrum/users cannot be written\n"
    "  (a read-only share): nothing is made there then.\n"
    "Examples:\n"
    "  dovralin --export | grep -i audit\n"
    "  dovralin --export --json > notes.jsonl\n"
    "  dovralin --check && dovralin --compact\n"
    "\n"
    "Exit status: 0 after F10 or Ctrl-C, or a mode done; 1 after an error (or\n"
    "a check that finds bytes lost); 2 when it cannot start (no terminal) or\n"
    "for a bad argument.\n"
    "\n"
    "The manual page dovralin(1) tells more.\n";

}  // namespace

// argv must hold argc strings, with the program's name first; argc below 2 therefore means no
// arguments, and the default action is kRun.
Arguments ReadArguments(int argc, const char* const* argv) {
  if (argc < 2) return {};
  const std::string_view arg = argv[1];
  if (arg == "--help" || arg == "-h") return {ArgumentsAction::kHelp, {}, {}};
  if (arg == "--version") return {ArgumentsAction::kVersion, {}, {}};
  OutsideMode mode = OutsideMode::kExport;
  int takes = 1;  // the arguments the mode is spelled with
  if (arg == "--export") {
    mode = OutsideMode::kExport;
    // The count is tested before argv[2] is read. Only here is --json taken, so after --check it
    // is left over and refused.
    if (argc > 2 && std::string_view(argv[2]) == "--json") {
      mode = OutsideMode::kExportJson;
      takes = 2;
    }
  } else if (arg == "--check") {
    mode = OutsideMode::kCheck;
  } else if (arg == "--compact") {
    mode = OutsideMode::kCompact;
  } else {
    // An empty argument ends here too, with an empty refused text.
    return {ArgumentsAction::kRefuse, {}, std::string(arg)};
  }
  // takes leaves out the program's name, so argv[takes + 1] is the first argument left over. For
  // "--export --json x", takes is 2, argc is 4, and argv[3], "x", is refused.
  if (argc > takes + 1) return {ArgumentsAction::kRefuse, {}, std::string(argv[takes + 1])};
  return {ArgumentsAction::kMode, mode, {}};
}

const char* HelpText() { return kHelp; }

// The literals are joined at compile time, so DOVRALIN_VERSION must be defined as a quoted string.
const char* VersionText() { return "dovralin " DOVRALIN_VERSION "\n"; }

std::string RefusalText(const std::string& refused) {
  // A lone "-" counts as an unexpected argument, while "-x" is an unknown option.
  const bool option = refused.size() > 1 && refused[0] == '-';
  std::string text = "dovralin: ";
  text += option ? "unknown option '" + refused + "'\n"
                 : "unexpected argument '" + refused +
                       "' (start it without arguments in the folder of drive C)\n";
  text += kUsage;
  return text;
}

int ListingThreads(const char* setting) {
  if (setting != nullptr) {
    char* end = nullptr;
    const long n = std::strtol(setting, &end, 10);
    // An empty text or one without digits leaves end at the start, and "8x" leaves it at the x.
    // These, like 0, 65 or an overflowing number (which strtol clamps to the range of long), fall
    // through to the core count.
    if (end != setting && *end == '\0' && n >= 1 && n <= 64) return static_cast<int>(n);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency gives 0 when the count is unknown. The limit of 64 binds only the
  // setting, not the cores.
  return cores == 0 ? 1 : static_cast<int>(cores);
}

}  // namespace dov
