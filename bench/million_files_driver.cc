// Start-up and paging on a users tree of a million files, in-process: the
// real drive, file services and command interpreter, a screen shown
// nowhere, a silent speaker that does not wait, and keys from a script.
//
//   million_files_driver make DIR USERS FILES
//       makes DIR/index.cfg and DIR/kestrum/users with USERS folders of
//       FILES empty files each (every fifth with a long name), and an
//       index.dat with one record for every tenth file name
//   million_files_driver run DIR
//       times start-up (configuration to the browser screen), then presses
//       PgDn until it is refused, timing every key (the list repaint and
//       the key wait), and prints the figures as "name value" lines; the
//       drive's lock is held from the capture to the read, as in a run
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/configuration.h"
#include "app/program.h"
#include "bench_tree.h"
#include "browser/list_window.h"
#include "browser/navigation.h"
#include "browser/screen_frame.h"
#include "headless_pc.h"
#include "index/description_file.h"
#include "index/directory_capture.h"
#include "index/listing_parser.h"
#include "index/listing_reader.h"
#include "platform/dos/command_shell.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"
#include "platform/pc/console.h"
#include "platform/pc/keys.h"
#include "platform/pc/speaker.h"
#include "support/scripted_keyboard.h"

namespace fs = std::filesystem;

namespace dov {
namespace {

using Clock = std::chrono::steady_clock;

using BenchPc = HeadlessPc<ScriptedKeyboard>;

// ---------------------------------------------------------------- make

using bench::FileName;
using bench::WriteWhole;

int Make(const fs::path& root, long users, long filesEach) {
  const fs::path usersDir = root / "kestrum" / "users";
  fs::create_directories(usersDir);
  if (!WriteWhole(root / "index.cfg", "kestrum\\users\r\nA million files - F10 leaves\r\n"))
    return 1;
  // Empty files made with one open and one close each, folders shared out
  // among a few threads.
  std::atomic<long> nextUser{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    char name[64];
    for (long u = nextUser++; u < users && !failed; u = nextUser++) {
      std::snprintf(name, sizeof name, "user%04ld", u);
      const fs::path folder = usersDir / name;
      if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        failed = true;
        return;
      }
      const int dir = ::open(folder.c_str(), O_DIRECTORY | O_RDONLY);
      if (dir < 0) {
        failed = true;
        return;
      }
      for (long i = 0; i < filesEach; ++i) {
        FileName(i, name, sizeof name);
        const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
          failed = true;
          break;
        }
        ::close(fd);
      }
      ::close(dir);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  if (failed) {
    std::fprintf(stderr, "cannot make the tree: %s\n", std::strerror(errno));
    return 1;
  }
  // One record for every tenth short-named file of a folder: its key is the
  // file line's first 12 characters, the same in every folder.
  std::string dat;
  for (long i = 0; i < filesEach; i += 10) {
    char record[128];
    char key[32];
    std::snprintf(key, sizeof key, "F%06ld  TXT", i);
    std::snprintf(record, sizeof record, "%-13s   %-52s\r\n", key,
                  ("description of file " + std::to_string(i)).c_str());
    dat += record;
  }
  return WriteWhole(usersDir / "index.dat", dat) ? 0 : 1;
}

// ---------------------------------------------------------------- run

using bench::PeakRssKb;

// The bytes that a table holds (its texts and its slots).
void PrintTable(const char* name, std::size_t slots, std::size_t textBytes,
                std::size_t memoryBytes) {
  std::printf("%s_slots %zu\n", name, slots);
  std::printf("%s_text_bytes %zu\n", name, textBytes);
  std::printf("%s_memory_bytes %zu\n", name, memoryBytes);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Does row `row` of the screen show the entry's text from column 4?
bool RowShows(const Screen& screen, int row, std::string_view text) {
  const std::size_t shown = std::min<std::size_t>(text.size(), Screen::kCols - 3);
  for (std::size_t i = 0; i < shown; ++i) {
    if (screen.ReadScreenChar(row, static_cast<int>(4 + i)) != static_cast<unsigned char>(text[i]))
      return false;
  }
  return true;
}

int Run(const fs::path& root, int samples) {
  BenchPc pc(root, true);  // the drive as the program has it
  Program& program = pc.program;
  ProgramState& state = pc.tables;
  auto seconds = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };

  // Start-up: the phases of a run from the configuration to the browser
  // screen (the traps are not armed: no key comes before the browser).
  const auto start = Clock::now();
  ReadConfiguration(pc.files, pc.tables.configLines, program);
  state.progress.progressPosition = 1;
  // The drive's lock, held as a run holds it: from before the batch file
  // until sdir.txt is read and deleted, so that a start-up on the same tree
  // beside this one waits for it instead of taking its listing.
  std::optional<DriveLock> lock = LockDrive(pc.drive, program, program.driveLockPatience);
  // The listing held in the driver's own table, as a run holds it in its own.
  pc.shell.HoldOutput(&pc.tables.listing.written);
  CaptureDirectory(pc.tables.configLines.UsersPath(), pc.files, pc.shell, program);
  const auto captured = Clock::now();
  const long capturedRss = PeakRssKb();
  std::error_code ec;
  const auto listingBytes = fs::file_size(pc.CurrentHostDir() / "sdir.txt", ec);
  const auto readStart = Clock::now();
  ReadListing(pc.files, pc.tables.listing, program);
  const auto read = Clock::now();
  lock.reset();
  const long readRss = PeakRssKb();
  ParseListing(pc.tables.listing, pc.tables.entries, program);
  const auto parsed = Clock::now();
  const long parsedRss = PeakRssKb();
  LoadDescriptions(pc.files, pc.tables.descriptions, pc.tables.entries, program);
  const auto loaded = Clock::now();
  DrawBrowserScreen(pc.console, pc.tables.configLines.StatusText(), pc.tables.view,
                    pc.tables.listPaint, program);
  const auto drawn = Clock::now();
  const long startRss = PeakRssKb();

  const double startup = seconds(start, drawn) - seconds(captured, readStart);
  std::printf("startup_seconds %.3f\n", startup);
  std::printf("capture_seconds %.3f\n", seconds(start, captured));
  std::printf("read_seconds %.3f\n", seconds(readStart, read));
  std::printf("parse_seconds %.3f\n", seconds(read, parsed));
  std::printf("descriptions_seconds %.3f\n", seconds(parsed, loaded));
  std::printf("screen_seconds %.3f\n", seconds(loaded, drawn));
  // The opening tune, which the real program waits for and this speaker
  // does not.
  double tune = 0;
  for (const Tone& tone : pc.speaker.played) tune += tone.soundSeconds + tone.silenceSeconds;
  std::printf("tune_seconds %.3f\n", tune);
  std::printf("listing_bytes %llu\n", static_cast<unsigned long long>(listingBytes));
  std::printf("last_slot %lld\n", static_cast<long long>(state.listing.lastSlot));
  const std::int64_t entryCount = state.entries.entryCount;
  std::printf("entry_count %lld\n", static_cast<long long>(entryCount));
  std::printf("records %lld\n", static_cast<long long>(state.descriptions.recordCount));
  std::int64_t described = 0;
  for (std::int64_t k = 1; k < entryCount; ++k)
    if (!state.entries.description.at(k).empty()) ++described;
  std::printf("described %lld\n", static_cast<long long>(described));
  std::printf("peak_rss_kb_after_capture %ld\n", capturedRss);
  std::printf("peak_rss_kb_after_read %ld\n", readRss);
  std::printf("peak_rss_kb_after_parse %ld\n", parsedRss);
  std::printf("peak_rss_kb_after_startup %ld\n", startRss);

  // Where the memory is.
  // (The listing and the records are spent by now.)
  const TextColumn& texts = state.entries.entryText;
  const SparseTextColumn& descriptions = state.entries.description;
  PrintTable("entry_text", texts.size(), texts.byteCount(), texts.MemoryBytes());
  PrintTable("description", descriptions.writtenSlots(), descriptions.byteCount(),
             descriptions.MemoryBytes());
  const struct mallinfo2 heap = mallinfo2();
  std::printf("heap_in_use_bytes %zu\n", heap.uordblks + heap.hblkhd);

  // PgDn until it is refused, as RunBrowser does: repaint, then the key.
  ViewState& view = state.view;
  std::vector<std::uint8_t> shown(static_cast<std::size_t>(entryCount) + 1, 0);
  const std::int64_t lastEntry = entryCount - 1;
  // The last entry may be a blank line of the listing: the last entry with
  // a text is looked for as well.
  std::int64_t lastFile = lastEntry;
  while (lastFile > 1 && state.entries.entryText.at(lastFile).empty()) --lastFile;
  bool lastShownOnScreen = false;
  bool lastFileShownOnScreen = false;
  auto noteWindow = [&] {
    for (std::int64_t k = view.windowEnd - 23, row = 3; row <= 23; ++k, ++row) {
      if (k < 1 || k > lastEntry) continue;
      shown[static_cast<std::size_t>(k)] = 1;
      const bool onRow = RowShows(pc.screen, static_cast<int>(row), state.entries.entryText.at(k));
      if (k == lastEntry && onRow) lastShownOnScreen = true;
      if (k == lastFile && onRow) lastFileShownOnScreen = true;
    }
  };
  auto press = [&](std::uint8_t scan) {
    pc.keyboard.OnWait(Extended(scan));
    const auto t0 = Clock::now();
    RedrawList(pc.screen, pc.tables.entries, pc.tables.view, pc.tables.listPaint, program);
    noteWindow();
    HandleNavigationKey(pc.console, pc.tables.entries, pc.tables.view, pc.tables.find, program);
    return seconds(t0, Clock::now());
  };

  const std::int64_t deep = std::min<std::int64_t>(900000, lastEntry);
  std::vector<double> first, atDeep, all;
  std::int64_t deepFirstEntry = 0;
  const auto pagingStart = Clock::now();
  for (;;) {
    const ViewState before = view;
    const double t = press(scan::kPgDn);
    all.push_back(t);
    if (static_cast<int>(first.size()) < samples) first.push_back(t);
    if (before.windowEnd - 23 >= deep && static_cast<int>(atDeep.size()) < samples) {
      if (atDeep.empty()) deepFirstEntry = before.windowEnd - 23;
      atDeep.push_back(t);
    }
    if (view == before) break;  // refused: the bar is past the last entry
  }
  const double pagingSeconds = seconds(pagingStart, Clock::now());
  RedrawList(pc.screen, pc.tables.entries, pc.tables.view, pc.tables.listPaint, program);
  noteWindow();
  std::int64_t neverShown = 0;
  for (std::int64_t k = 1; k <= lastEntry; ++k)
    neverShown += shown[static_cast<std::size_t>(k)] == 0;
  const bool lastShownByPgDn = lastShownOnScreen;
  const bool lastFileShownByPgDn = lastFileShownOnScreen;

  // Up until the last entries are in the window, if PgDn passed them by.
  int ups = 0;
  while (!(lastShownOnScreen && lastFileShownOnScreen) && ups < 100) {
    press(scan::kUp);
    ++ups;
  }
  RedrawList(pc.screen, pc.tables.entries, pc.tables.view, pc.tables.listPaint, program);
  noteWindow();

  std::printf("pgdn_keys %zu\n", all.size());
  std::printf("pgdn_seconds %.3f\n", pagingSeconds);
  std::printf("key_ms_median_at_entry_1 %.4f\n", 1000 * Median(first));
  std::printf("key_ms_median_at_entry_%lld %.4f\n", static_cast<long long>(deep),
              1000 * Median(atDeep));
  std::printf("deep_window_first_entry %lld\n", static_cast<long long>(deepFirstEntry));
  std::printf("key_ms_median_all %.4f\n", 1000 * Median(all));
  std::printf("key_ms_max %.4f\n", 1000 * *std::max_element(all.begin(), all.end()));
  std::printf("samples %d\n", samples);
  std::printf("final_selected %lld\n", static_cast<long long>(view.selected));
  std::printf("final_window_end %lld\n", static_cast<long long>(view.windowEnd));
  std::printf("entries_never_in_window_with_pgdn %lld\n", static_cast<long long>(neverShown));
  std::printf("last_entry_shown_by_pgdn %d\n", lastShownByPgDn ? 1 : 0);
  std::printf("ups_to_show_last_entry %d\n", ups);
  std::printf("last_entry_shown %d\n", lastShownOnScreen ? 1 : 0);
  std::printf("last_entry_text %s\n", std::string(state.entries.entryText.at(lastEntry)).c_str());
  std::printf("last_file_entry %lld\n", static_cast<long long>(lastFile));
  std::printf("last_file_shown_by_pgdn %d\n", lastFileShownByPgDn ? 1 : 0);
  std::printf("last_file_shown %d\n", lastFileShownOnScreen ? 1 : 0);
  std::printf("last_file_text %s\n", std::string(state.entries.entryText.at(lastFile)).c_str());
  std::printf("peak_rss_kb %ld\n", PeakRssKb());
  return lastShownOnScreen && lastFileShownOnScreen ? 0 : 3;
}

}  // namespace
}  // namespace dov

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 5)
    return dov::Make(argv[2], std::atol(argv[3]), std::atol(argv[4]));
  if (mode == "run" && (argc == 3 || argc == 4))
    return dov::Run(argv[2], argc == 4 ? std::atoi(argv[3]) : 100);
  std::fprintf(stderr, "usage: million_files_driver make DIR USERS FILES | run DIR [SAMPLES]\n");
  return 2;
}
