// A whole PC for the benchmarks: the program's own phases on a real folder
// as drive C, with a screen shown nowhere, a speaker that does not wait and
// standard output thrown away.
#pragma once

#include <filesystem>
#include <string_view>

#include "app/platform_services.h"
#include "app/program.h"
#include "platform/dos/command_shell.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "support/recording_speaker.h"

namespace dov {

class NullOutput : public StandardOutput {
 public:
  void Write(std::string_view) override {}
  bool Redirected() const override { return true; }
};

template <typename KeyboardType = Keyboard>
struct HeadlessPc {
  explicit HeadlessPc(const std::filesystem::path& root) : drive(root) {}
  Screen screen;
  KeyTraps traps;
  KeyboardType keyboard{traps};
  RecordingSpeaker speaker;
  Console console{screen, keyboard, speaker, traps};
  Drive drive;
  DosFiles files{drive};
  DosShell shell{drive, screen, traps};
  NullOutput out;
  PlatformServices services{console, drive, files, shell, out};
  Program program{services};
};

}  // namespace dov
