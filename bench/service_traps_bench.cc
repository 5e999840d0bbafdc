// The step boundary with nothing pending, and with an F2 that must wait for
// the browser, next to an empty loop: the boundary must cost no more than a
// flag test.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/program.h"
#include "headless_pc.h"
#include "platform/dos/command_shell.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/speaker.h"

namespace dov {
namespace {

struct BenchPc : HeadlessPc<> {
  BenchPc() : HeadlessPc(std::filesystem::temp_directory_path()) {}
};

void BM_EmptyLoop(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EmptyLoop);

void BM_ServiceTrapsNothingPending(benchmark::State& state) {
  BenchPc pc;
  pc.console.TrapFunctionKey(TrapKey::kF10, [] {});
  pc.console.TrapFunctionKey(TrapKey::kF2, [] {});
  for (auto _ : state) {
    pc.program.ServiceTraps();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ServiceTrapsNothingPending);

// F2 pressed during index building: its handler cannot start before the
// browser waits for a key, so the boundary stays a flag test.
void BM_ServiceTrapsF2WaitingForTheBrowser(benchmark::State& state) {
  BenchPc pc;
  pc.console.TrapFunctionKey(TrapKey::kF10, [] {});
  pc.console.TrapFunctionKey(TrapKey::kF2, [] {});
  pc.keyboard.Press(Extended(scan::kF2));
  for (auto _ : state) {
    pc.program.ServiceTraps();
    benchmark::ClobberMemory();
  }
  if (!pc.traps.pending(TrapKey::kF2)) state.SkipWithError("F2 is not pending");
}
BENCHMARK(BM_ServiceTrapsF2WaitingForTheBrowser);

}  // namespace
}  // namespace dov
