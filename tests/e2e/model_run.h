// The same run in-process: the PC of the tests (TestPc) on a copy of the same
// drive, driven with the same keys, stopped where the keys run out
// (ScriptExhausted) so that its screen is what the terminal must show.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/pc/keys.h"
#include "platform/pc/screen.h"
#include "support/test_pc.h"

namespace dov::e2e {

// A key as xterm sends it and as the PC's keyboard gets it.
struct Key {
  std::string bytes;
  PcKey pc;
};

Key Down();
Key Up();
Key PgDn();
Key PgUp();
Key F2();
Key F10();
Key Enter();
// Typed text: UTF-8 for the terminal, code page 437 for the PC.
std::vector<Key> Typed(std::string_view utf8);

std::vector<Key> Repeat(const Key& key, int times);
std::vector<Key> Concat(std::initializer_list<std::vector<Key>> parts);

struct ModelRun {
  // Runs at once.
  ModelRun(const std::filesystem::path& drive, const std::vector<Key>& keys);
  // Runs at once on a drive that make fills in (the model's own folder), its
  // paths resolved the way asked for.
  ModelRun(const std::function<void(const std::filesystem::path&)>& make,
           const std::vector<Key>& keys, RealFileSystem::Resolution resolution);

  testing::TestPc pc;
  bool ended = false;  // the run ended (F10, an error) rather than ran out of keys
  RunOutcome outcome;
  std::string IndexDat() const { return pc.ReadFile("kestrum/users/index.dat"); }

 private:
  void Run(const std::vector<Key>& keys);
};

// The screen as it stood when the browser's opening tune began: the start
// screen with the progress bar as index building left it.
Screen StartScreenModel(const std::filesystem::path& drive);

}  // namespace dov::e2e
