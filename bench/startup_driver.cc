// Start-up of a whole run, in-process, to the browser screen: the real
// drive, file services and command interpreter, a screen shown nowhere and a
// speaker that does not wait for the opening tune. The run is the program's
// own Program::Run; when the browser first waits for a key the driver
// prints its figures and ends the process at once.
//
//   startup_driver make DIR FILES DIRS RECORDS
//       makes DIR/index.cfg and DIR/kestrum/users with FILES files spread
//       over DIRS folders (top folders with subfolders below them, every
//       fifth file with a long name, sizes 0 to 99 bytes) and an index.dat
//       of RECORDS records, one for each of the first RECORDS short names
//   startup_driver make-chain DIR LEVELS FILES
//       a chain of LEVELS folders below users, FILES files in each
//   startup_driver make-grid DIR TOP SUB FILES
//       TOP folders of SUB folders each, FILES files in every one of those
//   startup_driver make-names DIR FILES LENGTH
//       one folder of FILES files with names of LENGTH bytes
//   startup_driver run DIR
//       one start-up with DIR as drive C; prints "name value" lines:
//       startup_seconds (from main to the browser's key wait), peak_rss_kb
//       (ru_maxrss then), entries (entryCount - 1), last_slot, records,
//       described (entries with a description; where the column is
//       sparse, the slots written)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_tree.h"
#include "headless_pc.h"
#include "platform/pc/keyboard.h"

namespace fs = std::filesystem;

namespace dov {

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point gStart = Clock::now();

// ---------------------------------------------------------------- make

int Make(const fs::path& root, long files, long dirs, long records) {
  return bench::MakeUsersTree(root, files, dirs, records, "Start-up benchmark - F10 leaves");
}

// ---------------------------------------------------------------- run

using bench::PeakRssKb;

const ProgramState* gState = nullptr;

// The browser's first wait for a key is the end of start-up: the figures are
// printed and the process ends there.
[[noreturn]] void EndOfStartup() {
  const double seconds = std::chrono::duration<double>(Clock::now() - gStart).count();
  const long rss = PeakRssKb();
  const ProgramState& state = *gState;
  const long long described = static_cast<long long>(state.entries.description.writtenSlots());
  std::printf("startup_seconds %.4f\n", seconds);
  std::printf("peak_rss_kb %ld\n", rss);
  std::printf("entries %lld\n", static_cast<long long>(state.entries.entryCount - 1));
  std::printf("last_slot %lld\n", static_cast<long long>(state.listing.lastSlot));
  std::printf("records %lld\n", static_cast<long long>(state.descriptions.recordCount));
  std::printf("described %lld\n", described);
  std::fflush(stdout);
  ::_exit(0);
}

// A keyboard whose feed, asked when no key waits, ends the start-up at the
// browser's first wait for a key.
class StartupKeyboard : public KeyFeed {
 public:
  explicit StartupKeyboard(KeyTraps& traps) : keyboard_(traps, this) {}
  operator Keyboard&() { return keyboard_; }
  bool Idle(bool, int) override { EndOfStartup(); }

 private:
  Keyboard keyboard_;
};

int Run(const fs::path& root) {
  // The drive straight on the disk, as the program has it.
  const auto pc = std::make_unique<HeadlessPc<StartupKeyboard>>(root, true);
  gState = &pc->program.state();
  pc->program.Run();
  std::fprintf(stderr, "the run ended before the browser waited for a key\n");
  return 1;
}

}  // namespace
}  // namespace dov

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 6)
    return dov::Make(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
  const std::string status = "Start-up benchmark - F10 leaves";
  if (mode == "make-chain" && argc == 5)
    return dov::bench::MakeChain(argv[2], std::atol(argv[3]), std::atol(argv[4]), status);
  if (mode == "make-grid" && argc == 6)
    return dov::bench::MakeGrid(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]),
                                status);
  if (mode == "make-names" && argc == 5)
    return dov::bench::MakeLongNames(argv[2], std::atol(argv[3]), std::atol(argv[4]), status);
  if (mode == "run" && argc == 3) return dov::Run(argv[2]);
  std::fprintf(stderr,
               "usage: startup_driver make DIR FILES DIRS RECORDS | make-chain DIR LEVELS FILES |"
               " make-grid DIR TOP SUB FILES | make-names DIR FILES LENGTH | run DIR\n");
  return 2;
}
