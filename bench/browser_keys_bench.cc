// The browser's keys on an index of a million files (the listing of
// million_listing.h, read, parsed and merged with its 100,000 descriptions
// as a run does it, 1.04 million entries):
//   BM_FindNothing             a find that matches nothing: every entry text
//                              and every description looked at
//   BM_FindNothingBlankFirst   the same for a text that begins with a blank,
//                              which every text holds many times
//   BM_FindNothingAllDescribed the same with every entry described (54
//                              characters each, as F2 stores them)
//   BM_FindNearTheEnd          a find that stops at a file near the end
//   BM_Key/Down, /Home, /End   one key of the browser's key wait, from the
//                              key read to the new view (no repaint)
// The allocs counter is the allocations of one find or key: a find makes its
// folded text once and nothing for each entry.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "browser/entry_search.h"
#include "browser/navigation.h"
#include "headless_pc.h"
#include "index/description_file.h"
#include "index/listing_parser.h"
#include "index/listing_reader.h"
#include "million_listing.h"
#include "support/scripted_keyboard.h"
#include "support/temp_dir.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Every allocation of the program counted; the blocks come from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace dov {
namespace {

struct Index {
  testing::TempDir dir;
  HeadlessPc<ScriptedKeyboard> pc{dir.path()};
  ProgramState& state = pc.tables;
  Index() {
    state.progress.progressPosition = 1;
    dir.Write("sdir.txt", Listing());
    dir.Write("index.dat", Records());
    ReadListing(pc.files, state.listing, pc.program);
    ParseListing(state.listing, state.entries, pc.program);
    LoadDescriptions(pc.files, state.descriptions, state.entries, pc.program);
    state.view = ViewState{4, 6, 24};
  }
};

Index& Million() {
  static Index index;
  return index;
}

void Counters(benchmark::State& s, const EntryTable& entries, long allocs) {
  s.counters["entries"] = static_cast<double>(entries.entryCount - 1);
  s.counters["described"] = static_cast<double>(entries.description.writtenSlots());
  s.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}

void BM_FindNothing(benchmark::State& s) {
  const EntryTable& entries = Million().state.entries;
  const long before = allocations.load();
  for (auto _ : s) benchmark::DoNotOptimize(FindEntry(entries, 4, "no such name"));
  Counters(s, entries, allocations.load() - before);
}
BENCHMARK(BM_FindNothing)->Unit(benchmark::kMillisecond);

// The worst case: a first character that every text holds many times.
void BM_FindNothingBlankFirst(benchmark::State& s) {
  const EntryTable& entries = Million().state.entries;
  const long before = allocations.load();
  for (auto _ : s) benchmark::DoNotOptimize(FindEntry(entries, 4, " no such name"));
  Counters(s, entries, allocations.load() - before);
}
BENCHMARK(BM_FindNothingBlankFirst)->Unit(benchmark::kMillisecond);

void BM_FindNothingAllDescribed(benchmark::State& s) {
  static const EntryTable entries = [] {
    EntryTable all = Million().state.entries;
    all.description = SparseTextColumn{};
    for (std::int64_t k = 1; k < all.entryCount; ++k)
      all.description.slot(k) = "  description of entry " + std::to_string(k) +
                                std::string(30 - std::to_string(k).size(), ' ');
    return all;
  }();
  const long before = allocations.load();
  for (auto _ : s) benchmark::DoNotOptimize(FindEntry(entries, 4, "no such name"));
  Counters(s, entries, allocations.load() - before);
}
BENCHMARK(BM_FindNothingAllDescribed)->Unit(benchmark::kMillisecond);

void BM_FindNearTheEnd(benchmark::State& s) {
  const EntryTable& entries = Million().state.entries;
  std::int64_t found = 0;
  for (auto _ : s) benchmark::DoNotOptimize(found = FindEntry(entries, 4, "f999998"));
  if (found < entries.entryCount - 100) s.SkipWithError("the file was not found near the end");
  s.counters["found"] = static_cast<double>(found);
  Counters(s, entries, 0);
}
BENCHMARK(BM_FindNearTheEnd)->Unit(benchmark::kMillisecond);

void BM_Key(benchmark::State& s) {
  Index& index = Million();
  const auto scanCode = static_cast<std::uint8_t>(s.range(0));
  const long before = allocations.load();
  for (auto _ : s) {
    index.pc.keyboard.OnWait(Extended(scanCode));
    HandleNavigationKey(index.pc.console, index.state.entries, index.state.view, index.state.find,
                        index.pc.program);
  }
  Counters(s, index.state.entries, allocations.load() - before);
  index.state.view = ViewState{4, 6, 24};
}
BENCHMARK(BM_Key)
    ->ArgName("scan")
    ->Arg(scan::kDown)
    ->Arg(scan::kHome)
    ->Arg(scan::kEnd)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dov
