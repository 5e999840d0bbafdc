// A whole PC in-process for tests: an in-memory screen, a scripted
// keyboard, a recording speaker, and a real temporary directory as drive C,
// reached through a file system that fails the calls a test asks it to.
#pragma once

#include <string>
#include <string_view>

#include "app/platform_services.h"
#include "app/program.h"
#include "platform/dos/command_shell.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"
#include "platform/host/real_file_system.h"
#include "platform/pc/console.h"
#include "platform/pc/key_traps.h"
#include "platform/pc/screen.h"
#include "support/faulty_file_system.h"
#include "support/recording_speaker.h"
#include "support/scripted_keyboard.h"
#include "support/temp_dir.h"

namespace dov::testing {

// Standard output as a string.
class RecordingOutput : public StandardOutput {
 public:
  void Write(std::string_view bytes) override { written.append(bytes); }
  bool Redirected() const override { return redirected; }
  std::string written;
  bool redirected = true;
};

struct TestPc {
  // Drive C's paths are resolved as the kernel best can, or (kWalk) one
  // component at a time.
  explicit TestPc(RealFileSystem::Resolution resolution = RealFileSystem::Resolution::kBest);

  TempDir dir;
  std::filesystem::path root;
  RealFileSystem disk;
  FaultyFileSystem faults{disk};
  Screen screen;
  KeyTraps traps;
  ScriptedKeyboard keyboard{traps};
  RecordingSpeaker speaker;
  Console console{screen, keyboard, speaker, traps};
  Drive drive{faults};
  DosFiles files{drive};
  DosShell shell{drive, screen, traps};
  RecordingOutput out;
  PlatformServices services{console, drive, files, shell, out};
  Program program{services};

  void WriteFile(const std::string& relPath, std::string_view bytes) { dir.Write(relPath, bytes); }
  std::string ReadFile(const std::string& relPath) const { return dir.Read(relPath); }
  bool Exists(const std::string& relPath) const { return dir.Exists(relPath); }
  // The 80 codes of a screen row.
  std::string Row(int row) const;
  // The codes of columns from..to of a row.
  std::string Cells(int row, int from, int to) const;
  RunOutcome Run() { return program.Run(); }
};

}  // namespace dov::testing
