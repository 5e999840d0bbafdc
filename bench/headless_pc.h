// A whole PC for the benchmarks: the program's own phases on a real folder
// as drive C (through the tests' fault-injecting file system, with no fault
// injected, or straight on the real one as the program has it: the fault
// checks take a lock for every call, which a walk on several threads would
// feel), with a screen shown nowhere, a speaker that does not wait and
// standard output thrown away.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/arguments.h"
#include "app/program.h"
#include "app/program_state.h"
#include "app/standard_output.h"
#include "platform/host/real_file_system.h"
#include "platform/machine.h"
#include "platform/pc/keyboard.h"
#include "support/faulty_file_system.h"
#include "support/recording_speaker.h"

namespace dov {

class NullOutput : public StandardOutput {
 public:
  bool Write(std::string_view) override { return true; }
  bool Redirected() const override { return true; }
};

template <typename KeyboardType = Keyboard>
struct HeadlessPc {
  explicit HeadlessPc(const std::filesystem::path& root, bool direct = false)
      : root(root), disk(root), direct(direct) {
    shell.SetListingThreads(ListingThreads(std::getenv("DOVRALIN_THREADS")));
  }
  // The host folder of the drive's current directory.
  std::filesystem::path CurrentHostDir() const {
    std::filesystem::path folder = root;
    for (const std::string& c : drive.current()) folder /= c;
    return folder;
  }
  std::filesystem::path root;
  RealFileSystem disk;
  testing::FaultyFileSystem faults{disk};
  bool direct;  // the drive on disk itself, not through faults
  KeyTraps traps;
  KeyboardType keyboard{traps};
  RecordingSpeaker speaker;
  Machine machine{{traps, keyboard, speaker, direct ? static_cast<FileSystem&>(disk) : faults}};
  Screen& screen = machine.screen;
  Console& console = machine.console;
  Drive& drive = machine.drive;
  DosFiles& files = machine.files;
  DosShell& shell = machine.shell;
  NullOutput out;
  Program program{machine, out};
  ProgramState tables;  // for a driver that runs the phases itself
};

}  // namespace dov
