/*
 * Drives the program in-process with scripted keys, so that its screen can stand as the model for
 * a real terminal. The key helpers pair the bytes for a terminal with the key for the scripted
 * keyboard. A model run fills its own folder, queues the keys and runs until the program returns
 * or the script is exhausted. The start screen is caught separately, by a speaker that copies the
 * screen when the first tune plays.
 */
#include "e2e/model_run.h"

#include <stdexcept>

#include "e2e/e2e_drive.h"
#include "platform/host/real_file_system.h"
#include "platform/machine.h"
#include "platform/pc/console.h"
#include "platform/pc/cp437.h"
#include "platform/pc/key_traps.h"
#include "platform/pc/speaker.h"
#include "support/faulty_file_system.h"
#include "support/scripted_keyboard.h"
#include "support/temp_dir.h"

namespace dov::e2e {

Key Down() { return {"\x1b[B", Extended(scan::kDown)}; }
Key Up() { return {"\x1b[A", Extended(scan::kUp)}; }
Key PgDn() { return {"\x1b[6~", Extended(scan::kPgDn)}; }
Key PgUp() { return {"\x1b[5~", Extended(scan::kPgUp)}; }
Key F2() { return {"\x1bOQ", Extended(scan::kF2)}; }
Key F10() { return {"\x1b[21~", Extended(scan::kF10)}; }
Key Enter() { return {"\r", Ordinary(13)}; }

std::vector<Key> Typed(std::string_view utf8) {
  std::vector<Key> keys;
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits. For C3 A9, len is 2, the mask 0x1F leaves 3,
    // and (3 << 6) | 0x29 gives U+00E9. The text must be well-formed UTF-8.
    char32_t c = len == 1 ? lead : (lead & (0x7F >> len));
    for (std::size_t k = 1; k < len; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    auto code = UnicodeToCp437(c);
    if (!code) throw std::invalid_argument("no code page 437 code for a typed character");
    keys.push_back(Key{std::string(utf8.substr(i, len)), Glyph(*code)});
    i += len;
  }
  return keys;
}

std::vector<Key> Repeat(const Key& key, int times) { return std::vector<Key>(times, key); }

std::vector<Key> Concat(std::initializer_list<std::vector<Key>> parts) {
  std::vector<Key> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

ModelRun::ModelRun(const std::filesystem::path& drive, const std::vector<Key>& keys) {
  CopyDrive(drive, pc.root);
  Run(keys);
}

ModelRun::ModelRun(const std::function<void(const std::filesystem::path&)>& make,
                   const std::vector<Key>& keys, RealFileSystem::Resolution resolution)
    : pc(resolution) {
  make(pc.root);
  Run(keys);
}

void ModelRun::Run(const std::vector<Key>& keys) {
  for (const Key& k : keys) pc.keyboard.OnWait(k.pc);
  try {
    outcome = pc.Run();
    // Reached only when the program returns; running out of keys leaves ended false and outcome as
    // it was.
    ended = true;
  } catch (const ScriptExhausted&) {
  }
}

namespace {

// Keeps the screen as it is when the first tune begins.
class SnapshotSpeaker : public Speaker {
 public:
  void Play(const Tune&) override {
    // A copy, because the live screen goes on changing; later tunes must not replace it.
    if (!first && screen) first = *screen;
  }
  void Beep() override {}
  void Silence() override {}
  const Screen* screen = nullptr;  // the screen to keep at the first tune
  std::optional<Screen> first;
};

}  // namespace

Screen StartScreenModel(const std::filesystem::path& drive) {
  testing::TempDir dir;
  CopyDrive(drive, dir.path());
  KeyTraps traps;
  ScriptedKeyboard keyboard{traps};
  SnapshotSpeaker speaker;
  RealFileSystem disk{dir.path()};
  testing::FaultyFileSystem faults{disk};
  Machine machine{{traps, keyboard, speaker, faults}};
  // Set only now because the machine takes the speaker and so is built after it.
  speaker.screen = &machine.screen;
  testing::RecordingOutput out;
  Program program{machine, out};
  try {
    // No key is scripted, so the first wait for one stops the run.
    program.Run();
  } catch (const ScriptExhausted&) {
  }
  if (!speaker.first) throw std::runtime_error("the run played no tune");
  return *speaker.first;
}

}  // namespace dov::e2e
