// The PC the program runs on, the one place it is built: from the parts that
// differ between the program, the tests and the benchmarks (the keyboard, the
// speaker, the disk below drive C, where the screen is shown).
#pragma once

#include "platform/dos/command_shell.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"
#include "platform/dos/file_system.h"
#include "platform/pc/console.h"
#include "platform/pc/display.h"
#include "platform/pc/key_traps.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"

namespace dov {

struct MachineParts {
  KeyTraps& traps;             // F2 and F10, which the keyboard takes at the press
  Keyboard& keyboard;          // the keys typed
  Speaker& speaker;            // the tunes and the beep
  FileSystem& disk;            // the host folder that is drive C
  Display* display = nullptr;  // where the screen is shown; nullptr: nowhere
};

class Machine {
 public:
  explicit Machine(const MachineParts& parts)
      : traps(parts.traps),
        keyboard(parts.keyboard),
        console(screen, parts.keyboard, parts.speaker, parts.traps, parts.display),
        drive(parts.disk),
        files(drive),
        shell(drive, screen, parts.traps) {}
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Where the program's command lines go: the interpreter, or one that
  // watches it (a test's).
  CommandShell& commands() { return *commands_; }
  void WatchCommands(CommandShell& watcher) { commands_ = &watcher; }

  KeyTraps& traps;
  Keyboard& keyboard;
  Screen screen;
  Console console;
  Drive drive;     // drive C, with the one current directory
  DosFiles files;  // the file services on the one file channel
  DosShell shell;  // the command interpreter

 private:
  CommandShell* commands_ = &shell;
};

}  // namespace dov
