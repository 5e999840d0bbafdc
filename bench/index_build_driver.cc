// Runs the index-building phases (directory capture to the description merge)
// on the real drive, file services and command interpreter, with a screen
// that is shown nowhere.
//
//   index_build_driver make DIR FILES DIRS RECORDS
//       makes DIR/index.cfg and DIR/kestrum/users with FILES files spread
//       over DIRS folders, and an index.dat of RECORDS records in it
//   index_build_driver run DIR
//       times the phases with DIR as drive C and prints the figures
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/program.h"
#include "bench_tree.h"
#include "headless_pc.h"
#include "index/description_file.h"
#include "index/directory_capture.h"
#include "index/listing_parser.h"
#include "index/listing_reader.h"
#include "platform/dos/command_shell.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/speaker.h"

namespace fs = std::filesystem;

namespace dov {
namespace {

using BenchPc = HeadlessPc<Keyboard>;

int Make(const fs::path& root, long files, long dirs, long records) {
  return bench::MakeUsersTree(root, files, dirs, records, "Index build benchmark");
}

using bench::PeakRssKb;

int Run(const fs::path& root) {
  BenchPc pc(root, true);  // the drive as the program has it
  Program& program = pc.program;
  pc.tables.configLines[1] = "kestrum\\users";
  pc.tables.progress.progressPosition = 1;

  const auto start = std::chrono::steady_clock::now();
  // The listing held in the driver's own table, as a run holds it in its own.
  pc.shell.HoldOutput(&pc.tables.listing.written);
  CaptureDirectory(pc.tables.configLines.UsersPath(), pc.files, pc.shell, program);
  const auto captured = std::chrono::steady_clock::now();
  const long capturedRss = PeakRssKb();
  std::error_code ec;
  const auto listingBytes = fs::file_size(pc.CurrentHostDir() / "sdir.txt", ec);
  const auto listed = std::chrono::steady_clock::now();
  ReadListing(pc.files, pc.tables.listing, program);
  const auto read = std::chrono::steady_clock::now();
  const long readRss = PeakRssKb();
  ParseListing(pc.tables.listing, pc.tables.entries, program);
  const auto parsed = std::chrono::steady_clock::now();
  const long parsedRss = PeakRssKb();
  LoadDescriptions(pc.files, pc.tables.descriptions, pc.tables.entries, program);
  const auto end = std::chrono::steady_clock::now();

  auto seconds = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
  std::int64_t described = 0;
  for (std::int64_t k = 1; k < pc.tables.entries.entryCount; ++k)
    if (!pc.tables.entries.description.at(k).empty()) ++described;
  std::printf("seconds %.3f\n", seconds(start, end) - seconds(captured, listed));
  std::printf("capture_seconds %.3f\n", seconds(start, captured));
  std::printf("read_seconds %.3f\n", seconds(listed, read));
  std::printf("parse_seconds %.3f\n", seconds(read, parsed));
  std::printf("descriptions_seconds %.3f\n", seconds(parsed, end));
  std::printf("listing_bytes %llu\n", static_cast<unsigned long long>(listingBytes));
  std::printf("last_slot %lld\n", static_cast<long long>(pc.tables.listing.lastSlot));
  std::printf("entries %lld\n", static_cast<long long>(pc.tables.entries.entryCount - 1));
  std::printf("records %lld\n", static_cast<long long>(pc.tables.descriptions.recordCount));
  std::printf("described %lld\n", static_cast<long long>(described));
  std::printf("peak_rss_kb %ld\n", PeakRssKb());
  std::printf("peak_rss_kb_after_capture %ld\n", capturedRss);
  std::printf("peak_rss_kb_after_read %ld\n", readRss);
  std::printf("peak_rss_kb_after_parse %ld\n", parsedRss);
  return 0;
}

}  // namespace
}  // namespace dov

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 6)
    return dov::Make(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
  if (mode == "run" && argc == 3) return dov::Run(argv[2]);
  std::fprintf(stderr, "usage: index_build_driver make DIR FILES DIRS RECORDS | run DIR\n");
  return 2;
}
