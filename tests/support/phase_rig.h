// One phase run alone, without a disk or a program: drive C in memory (its
// open files counted), the file services on it, the run's tables and
// counted steps.
#pragma once

#include <string>
#include <string_view>

#include "app/program_state.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"
#include "support/counting_steps.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"

namespace dov::testing {

struct PhaseRig {
  MemoryFileSystem disk;
  FaultyFileSystem counted{disk};
  Drive drive{counted};
  DosFiles files{drive};
  CountingSteps steps;
  ProgramState tables;

  void WriteFile(const std::string& name, std::string_view bytes) { disk.Write(name, bytes); }
  std::string ReadFile(const std::string& name) const { return disk.Read(name); }
  bool Exists(const std::string& name) const { return disk.Exists(name); }
  int Steps() const { return steps.progressSteps; }
  int OpenFiles() const { return counted.OpenFiles(); }
};

}  // namespace dov::testing
