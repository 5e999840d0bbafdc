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

#include <cstdio>
#include <string>

#include "headless_pc.h"
#include "index/description_file.h"
#include "index/listing_parser.h"
#include "index/listing_reader.h"
#include "support/temp_dir.h"

namespace dov {
namespace {

constexpr long kFiles = 1000000;
constexpr long kFolders = 20000;
constexpr long kRecords = 100000;

// A listing in the interpreter's layout: sections of 50 files each.
const std::string& Listing() {
  static const std::string listing = [] {
    std::string out;
    out.reserve(48u << 20);
    out += "\r\n Volume in drive C has no label\r\n Volume Serial Number is 1A2B-3C4D\r\n";
    char line[128];
    long file = 0;
    for (long f = 0; f < kFolders; ++f) {
      if (f > 0) out += "\r\n";
      std::snprintf(line, sizeof line,
                    " Directory of C:\\KESTRUM\\USERS\\USER%03ld\\DIR%05ld\r\n\r\n", f % 200, f);
      out += line;
      out += ".            <DIR>     12-22-26  10:13a\r\n";
      out += "..           <DIR>     12-22-26  10:13a\r\n";
      for (long i = 0; i < kFiles / kFolders; ++i, ++file) {
        if (file % 5 == 4)
          std::snprintf(line, sizeof line, "REPO~%03ld DOC       %3ld 11-30-26   4:47p\r\n",
                        i / 5 + 1, file % 100);
        else
          std::snprintf(line, sizeof line, "F%06ld  TXT       %3ld 11-30-26   4:47p\r\n", file,
                        file % 100);
        out += line;
      }
      std::snprintf(line, sizeof line, "%9ld file(s)%15ld bytes\r\n", kFiles / kFolders + 2, 2475L);
      out += line;
    }
    out += "\r\nTotal files listed:\r\n";
    std::snprintf(line, sizeof line, "%9ld file(s)%15ld bytes\r\n", kFiles + 2 * kFolders,
                  49500000L);
    out += line;
    out += "                     123456789 bytes free\r\n";
    return out;
  }();
  return listing;
}

const std::string& Records() {
  static const std::string records = [] {
    std::string out;
    char record[96];
    for (long n = 0; n < kRecords; ++n) {
      // Record n keys the file F<5n>, one of the short names.
      std::snprintf(record, sizeof record, "F%06ld  TXT    %-52s\r\n", 5 * n,
                    ("description of file " + std::to_string(5 * n)).c_str());
      out += record;
    }
    return out;
  }();
  return records;
}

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
