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
//   startup_driver run DIR
//       one start-up with DIR as drive C; prints "name value" lines:
//       startup_seconds (from main to the browser's key wait), peak_rss_kb
//       (ru_maxrss then), entries (entryCount - 1), last_slot, records,
//       described (entries with a description; where the column is
//       sparse, the slots written)
//
// The driver compiles against the program's sources of any revision that
// has bench/headless_pc.h (bench/common.sh, build_driver_from), so that the
// same figures can be taken of an older revision on the same trees.
#include <fcntl.h>
#include <headless_pc.h>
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
#include <type_traits>
#include <vector>

#if __has_include("platform/pc/keyboard.h")
#include "platform/pc/keyboard.h"
#else
#include "platform/keyboard.h"
#endif

#include "bench_tree.h"

namespace fs = std::filesystem;

namespace dov {

class KeyFeed;  // complete in the revisions that have it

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

// The entries with a description: where the column is sparse, the slots
// written; older revisions had a text for every slot.
template <class Column>
long long Described(const Column& column, std::int64_t entryCount) {
  if constexpr (requires { column.writtenSlots(); }) {
    return static_cast<long long>(column.writtenSlots());
  } else {
    long long described = 0;
    for (std::int64_t k = 1; k < entryCount; ++k)
      if (!column.at(k).empty()) ++described;
    return described;
  }
}

// Older revisions kept the record count beside the tables.
template <class State>
long long RecordCount(const State& state) {
  if constexpr (requires { state.descriptions.recordCount; })
    return static_cast<long long>(state.descriptions.recordCount);
  else
    return static_cast<long long>(state.recordCount);
}

// The browser's first wait for a key is the end of start-up: the figures are
// printed and the process ends there.
[[noreturn]] void EndOfStartup() {
  const double seconds = std::chrono::duration<double>(Clock::now() - gStart).count();
  const long rss = PeakRssKb();
  const ProgramState& state = *gState;
  const long long described = Described(state.entries.description, state.entries.entryCount);
  std::printf("startup_seconds %.4f\n", seconds);
  std::printf("peak_rss_kb %ld\n", rss);
  std::printf("entries %lld\n", static_cast<long long>(state.entries.entryCount - 1));
  std::printf("last_slot %lld\n", static_cast<long long>(state.listing.lastSlot));
  std::printf("records %lld\n", RecordCount(state));
  std::printf("described %lld\n", described);
  std::fflush(stdout);
  ::_exit(0);
}

// Revisions whose keyboard asks a key feed when nothing waits: the feed ends
// the start-up.
template <class Feed>
class StartupFeed : public Feed {
 public:
  explicit StartupFeed(KeyTraps& traps) : keyboard_(traps, this) {}
  operator Keyboard&() { return keyboard_; }
  bool Idle(bool, int) override { EndOfStartup(); }

 private:
  Keyboard keyboard_;
};

// Older revisions, whose keyboard is a base class with an idle hook.
template <class Base>
class StartupKeyboard : public Base {
 public:
  using Base::Base;

 protected:
  bool Idle(bool, int) override { EndOfStartup(); }
};

// Whether this revision has key feeds.
template <class Feed>
constexpr bool kHasKeyFeed = requires {
  sizeof(Feed);
};

// The drive straight on the disk where the PC can have it so (older
// revisions had no other).
template <class Pc>
std::unique_ptr<Pc> MakePc(const fs::path& root) {
  if constexpr (std::is_constructible_v<Pc, const fs::path&, bool>)
    return std::make_unique<Pc>(root, true);
  else
    return std::make_unique<Pc>(root);
}

template <class Keys>
int RunWith(const fs::path& root) {
  const auto made = MakePc<HeadlessPc<Keys>>(root);
  HeadlessPc<Keys>& pc = *made;
  gState = &pc.program.state();
  pc.program.Run();
  std::fprintf(stderr, "the run ended before the browser waited for a key\n");
  return 1;
}

template <class Feed = KeyFeed>
int Run(const fs::path& root) {
  if constexpr (kHasKeyFeed<Feed>)
    return RunWith<StartupFeed<Feed>>(root);
  else
    return RunWith<StartupKeyboard<Keyboard>>(root);
}

}  // namespace
}  // namespace dov

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 6)
    return dov::Make(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
  if (mode == "run" && argc == 3) return dov::Run(argv[2]);
  std::fprintf(stderr, "usage: startup_driver make DIR FILES DIRS RECORDS | run DIR\n");
  return 2;
}
