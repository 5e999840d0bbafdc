// The phases of index building after the capture, one at a time, on a
// listing of a million files in 20,000 folders (the layout that the
// interpreter's dir /ogn/s writes, 45 MB) and an index.dat of 100,000
// records, each matching one file:
//   BM_ReadListing       sdir.txt into the listing table (and deleted)
//   BM_ParseListing      the listing table cut into 1.1 million entries
//   BM_LoadDescriptions  index.dat read and merged into the entries
// The files are in a temporary folder; each iteration starts from a fresh
// copy of what its phase reads.
#include <benchmark/benchmark.h>

#include "headless_pc.h"
#include "index/description_file.h"
#include "index/listing_parser.h"
#include "index/listing_reader.h"
#include "million_listing.h"
#include "support/temp_dir.h"

namespace dov {
namespace {

struct Pc {
  testing::TempDir dir;
  HeadlessPc<> pc{dir.path()};
  ProgramState& state = pc.tables;
  Pc() { state.progress.progressPosition = 1; }
  void Read() {
    dir.Write("sdir.txt", Listing());
    ReadListing(pc.files, state.listing, pc.program);
  }
};

void BM_ReadListing(benchmark::State& s) {
  Pc pc;
  for (auto _ : s) {
    s.PauseTiming();
    pc.dir.Write("sdir.txt", Listing());
    pc.state.listing = ListingTable{};
    s.ResumeTiming();
    ReadListing(pc.pc.files, pc.state.listing, pc.pc.program);
  }
  s.counters["bytes"] = static_cast<double>(Listing().size());
}
BENCHMARK(BM_ReadListing)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ParseListing(benchmark::State& s) {
  Pc pc;
  for (auto _ : s) {
    s.PauseTiming();
    pc.Read();
    s.ResumeTiming();
    ParseListing(pc.state.listing, pc.state.entries, pc.pc.program);
  }
  s.counters["entries"] = static_cast<double>(pc.state.entries.entryCount - 1);
}
BENCHMARK(BM_ParseListing)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadDescriptions(benchmark::State& s) {
  Pc pc;
  pc.dir.Write("index.dat", Records());
  for (auto _ : s) {
    s.PauseTiming();
    pc.Read();
    ParseListing(pc.state.listing, pc.state.entries, pc.pc.program);
    pc.state.entries.description = SparseTextColumn{};
    pc.state.descriptions = DescriptionRecords{};
    s.ResumeTiming();
    LoadDescriptions(pc.pc.files, pc.state.descriptions, pc.state.entries, pc.pc.program);
  }
  s.counters["described"] = static_cast<double>(pc.state.entries.description.writtenSlots());
}
BENCHMARK(BM_LoadDescriptions)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace dov
