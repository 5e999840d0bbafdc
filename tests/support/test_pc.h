// A whole PC in-process for tests: the machine with a scripted keyboard, a
// recording speaker, a screen shown nowhere, and a real temporary directory
// as drive C, reached through a file system that fails the calls a test asks
// it to.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/program.h"
#include "app/program_state.h"
#include "app/standard_output.h"
#include "platform/host/real_file_system.h"
#include "platform/machine.h"
#include "support/faulty_file_system.h"
#include "support/recording_speaker.h"
#include "support/scripted_keyboard.h"
#include "support/temp_dir.h"

namespace dov::testing {

// Standard output as a string.
class RecordingOutput : public StandardOutput {
 public:
  bool Write(std::string_view bytes) override {
    if (failAfter && written.size() + bytes.size() > *failAfter) return false;
    written.append(bytes);
    return true;
  }
  bool Redirected() const override { return redirected; }
  std::string written;
  bool redirected = true;
  // Writes that would take the output past this many bytes fail.
  std::optional<std::size_t> failAfter;
};

// A display that shows nothing and lets a test look at each screen shown.
class WatchedDisplay : public Display {
 public:
  void Show(const Screen& screen) override {
    ++shows;
    if (onShow) onShow(screen);
  }
  std::function<void(const Screen&)> onShow;
  int shows = 0;
};

struct TestPc {
  // Drive C's paths are resolved as the kernel best can, or (kWalk) one
  // component at a time.
  explicit TestPc(RealFileSystem::Resolution resolution = RealFileSystem::Resolution::kBest);

  TempDir dir;
  std::filesystem::path root;
  RealFileSystem disk;
  FaultyFileSystem faults{disk};
  KeyTraps traps;
  ScriptedKeyboard keyboard{traps};
  RecordingSpeaker speaker;
  WatchedDisplay display;
  Machine machine{{traps, keyboard, speaker, faults, &display}};
  Screen& screen = machine.screen;
  Console& console = machine.console;
  Drive& drive = machine.drive;
  DosFiles& files = machine.files;
  DosShell& shell = machine.shell;
  RecordingOutput out;
  Program program{machine, out};
  // Tables for a test that runs phases itself, with the program as their
  // steps; the program's own are its run's.
  ProgramState tables;

  void WriteFile(const std::string& relPath, std::string_view bytes) { dir.Write(relPath, bytes); }
  std::string ReadFile(const std::string& relPath) const { return dir.Read(relPath); }
  bool Exists(const std::string& relPath) const { return dir.Exists(relPath); }
  // The files of drive C open now.
  int OpenFiles() const { return faults.OpenFiles(); }
  // The 80 codes of a screen row.
  std::string Row(int row) const;
  // The codes of columns from..to of a row.
  std::string Cells(int row, int from, int to) const;
  RunOutcome Run() { return program.Run(); }
};

}  // namespace dov::testing
