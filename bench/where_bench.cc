// Enter's answer on a folder of 10,000 names on the disk, warm: the host
// path of the folder's last file line, found by reading the folder's names
// again and making their short names, in a folder whose names all share one
// "~" stem ("Document number 00001 of the year.txt": the most work) and in
// one whose names keep their own 8.3 form ("n00001.txt"); beside the host
// path of the folder's own header line (BM_FolderLine), which reads nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "index/entry_host_path.h"
#include "index/listing_parser.h"
#include "platform/dos/dir_listing.h"
#include "platform/host/real_file_system.h"
#include "support/listed_entries.h"
#include "support/temp_dir.h"

namespace dov {
namespace {

constexpr int kNames = 10000;

// The folder, listed as a run lists it and parsed.
struct Listed {
  testing::TempDir dir;
  RealFileSystem disk{dir.path()};
  Drive drive{disk};
  ListedFolders folders;
  EntryTable entries;

  explicit Listed(const char* pattern) {
    for (int i = 0; i < kNames; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, pattern, i);
      dir.Write(std::string("users/") + name, "");
    }
    testing::ListAndParse(drive, {"users"}, &folders, entries);
  }
};

Listed& LongNames() {
  static Listed listed("Document number %05d of the year.txt");
  return listed;
}

Listed& ShortNames() {
  static Listed listed("n%05d.txt");
  return listed;
}

void EntryPath(benchmark::State& state, Listed& listed) {
  const std::int64_t last = listed.entries.entryCount - 3;  // the last file line
  for (auto _ : state) {
    auto path = EntryHostPath(listed.entries, listed.folders, listed.disk, last);
    if (!path) state.SkipWithError("no path");
    benchmark::DoNotOptimize(path);
  }
}

void BM_EntryHostPathOneStem(benchmark::State& state) { EntryPath(state, LongNames()); }
BENCHMARK(BM_EntryHostPathOneStem)->Unit(benchmark::kMillisecond);

void BM_EntryHostPathOwnForms(benchmark::State& state) { EntryPath(state, ShortNames()); }
BENCHMARK(BM_EntryHostPathOwnForms)->Unit(benchmark::kMillisecond);

void BM_FolderLine(benchmark::State& state) {
  Listed& listed = ShortNames();
  for (auto _ : state) {
    auto path = EntryHostPath(listed.entries, listed.folders, listed.disk, 1);
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_FolderLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dov
