// The short names of one big folder, made as a listing makes them: 500,000
// names that keep their own 8.3 form ("f012345.txt", in the folder's own
// order, not sorted), and 100,000 that all need a "~" number ("Document
// number 000001 of the year.txt").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/short_names.h"

namespace dov {
namespace {

std::vector<std::string> Names(int count, const char* format) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  char name[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, format, i);
    names.emplace_back(name);
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(7));  // as a folder gives them
  return names;
}

// fresh: the thread's scratch and the output are new memory each time, as
// for a folder far bigger than the ones before it.
void Make(benchmark::State& state, int count, const char* format, bool fresh = false) {
  const std::vector<std::string> names = Names(count, format);
  // One after another, as a folder's names are read.
  std::string bytes;
  for (const std::string& name : names) bytes += name;
  std::vector<std::string_view> views;
  for (std::size_t at = 0; const std::string& name : names) {
    views.emplace_back(bytes.data() + at, name.size());
    at += name.size();
  }
  std::vector<DosName> out(names.size());
  for (auto _ : state) {
    if (fresh) {
      ForgetDosNameScratch();
      out = std::vector<DosName>(names.size());
    }
    MakeDosNames(views, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_OwnForm500k(benchmark::State& state) { Make(state, 500000, "f%06d.txt"); }
void BM_Numbered100k(benchmark::State& state) {
  Make(state, 100000, "Document number %06d of the year.txt");
}
void BM_OwnForm500kFresh(benchmark::State& state) { Make(state, 500000, "f%06d.txt", true); }
BENCHMARK(BM_OwnForm500k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnForm500kFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Numbered100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dov
