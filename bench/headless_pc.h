// A whole PC for the benchmarks: the program's own phases on a real folder
// as drive C, with a screen shown nowhere, a speaker that does not wait and
// standard output thrown away.
#pragma once

#include <filesystem>
#include <string_view>

#include "app/platform_services.h"
#include "app/program.h"
#include "platform/command_shell.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/drive.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"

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
