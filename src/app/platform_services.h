// What the program uses of the PC it runs on, and its standard output: the
// machine's services, or (in tests) some of them watched or replaced.
#pragma once

#include <string_view>

#include "platform/dos/command_shell.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"
#include "platform/machine.h"
#include "platform/pc/console.h"

namespace dov {

// The program's standard output, used only by the standard error report.
class StandardOutput {
 public:
  virtual ~StandardOutput() = default;
  // False when the bytes could not be written (the reader of a pipe has
  // gone, say); the output then takes nothing more.
  virtual bool Write(std::string_view bytes) = 0;
  // True when standard input or standard output is redirected to a file.
  virtual bool Redirected() const = 0;
  // The short pause before the report's key wait.
  virtual void Pause() {}
};

struct PlatformServices {
  PlatformServices(Machine& machine, StandardOutput& out)
      : PlatformServices(machine.console, machine.drive, machine.files, machine.shell, out) {}
  PlatformServices(Console& console, Drive& drive, DosFiles& files, CommandShell& shell,
                   StandardOutput& out)
      : console(console), drive(drive), files(files), shell(shell), standardOutput(out) {}

  Console& console;
  Drive& drive;
  DosFiles& files;
  CommandShell& shell;
  StandardOutput& standardOutput;

  Screen& screen() { return console.screen(); }
  Keyboard& keyboard() { return console.keyboard(); }
  KeyTraps& traps() { return console.traps(); }
};

}  // namespace dov
