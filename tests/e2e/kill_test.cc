// index.dat survives the program being killed at any moment: the built
// program runs in a pseudo-terminal on a small drive and appends
// descriptions as fast as it is given keys (Down, F2, a text, Enter, over
// and over), and is killed with SIGKILL after a random delay. After every
// kill the file, read by the program's own reading rules, holds the records
// it held before, then one whole 68-character record for every description
// whose input had closed before the kill, and at most one more (the one being
// stored when the kill came); never one twice. The kernel may stop a write at
// a page boundary when the kill comes during it, so that one may end the file
// cut short, without a line end; the next run's record ends that line before
// its own. Any other torn or half record is a fault.
//
// The delays come from a fixed seed, printed with the figures
// (DOVRALIN_KILL_SEED chooses another one). Several drives are worked on at
// once, each by its own thread, so that the many runs stay short in all.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_drive.h"
#include "e2e/pty_terminal.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"
#include "platform/host/real_file_system.h"

namespace dov::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kDrives = 8;          // worked on at the same time
constexpr int kKillsPerDrive = 25;  // 200 kills in all
constexpr std::size_t kRecordBytes = 70;
constexpr std::size_t kRecordChars = 68;
constexpr std::size_t kFieldStart = 16;  // the description field, from character 17
constexpr std::size_t kFieldWidth = 52;

std::uint64_t Seed() {
  const char* s = std::getenv("DOVRALIN_KILL_SEED");
  return s && *s ? std::strtoull(s, nullptr, 10) : 20260314;
}

// What one drive went through, and what was wrong with its index.dat.
struct Tally {
  int kills = 0;
  int appended = 0;                 // records added by the runs
  int inFlight = 0;                 // of them, stored while their input was closing
  int torn = 0;                     // lines that are no whole record of a typed text
  int repeated = 0;                 // a typed text stored more than once
  int lost = 0;                     // a closed input whose record is missing
  int cut = 0;                      // records cut short by the kill while they were written
  int badLength = 0;                // runs after which the length was no whole number of records
  int notKilled = 0;                // runs that ended on their own before the kill
  int noBrowser = 0;                // runs that never showed the browser
  int noEditor = 0;                 // F2 that opened no input
  std::vector<std::string> faults;  // the first few, for the failure message

  void Fault(std::string what) {
    if (faults.size() < 8) faults.push_back(std::move(what));
  }
};

// The lines of index.dat as the program reads them.
std::vector<std::string> ReadRecords(const fs::path& root) {
  RealFileSystem disk(root);
  Drive drive(disk);
  DosFiles files(drive);
  files.OpenInput("KESTRUM\\USERS\\INDEX.DAT");
  std::vector<std::string> lines;
  while (!files.AtEnd()) lines.push_back(files.ReadLine());
  files.Close();
  return lines;
}

std::string FieldOf(std::string_view text) {
  std::string field(text.substr(0, kFieldWidth));
  field.resize(kFieldWidth, ' ');
  return field;
}

// A text nobody else types: the drive, the run and the input, then letters
// to a random length of up to 52 characters.
std::string TextFor(int drive, int run, int input, std::mt19937_64& random) {
  std::string text =
      "d" + std::to_string(drive) + "r" + std::to_string(run) + "i" + std::to_string(input) + " ";
  const std::size_t length = std::uniform_int_distribution<std::size_t>(text.size(), 52)(random);
  while (text.size() < length)
    text.push_back(static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(random)));
  return text;
}

class KillLoop {
 public:
  KillLoop(int drive, std::uint64_t seed) : drive_(drive), random_(seed) {
    MakeTinyDrive(dir_.path());
    initial_ = ReadRecords(dir_.path());
    initialBytes_ = fs::file_size(IndexDat());
  }

  Tally Run(int kills) {
    for (int run = 0; run < kills; ++run) OneRun(run);
    return tally_;
  }

 private:
  fs::path IndexDat() const { return dir_.path() / "kestrum" / "users" / "index.dat"; }

  void OneRun(int run) {
    PtyTerminal::Options options;
    options.cwd = dir_.path();
    PtyTerminal term(options);
    term.Start({ProgramBinary().string()});
    // The title line is drawn when the opening tune has played, right
    // before the browser waits for its first key.
    const bool browser = term.WaitUntil(
        [](const PtyTerminal& t) {
          return !t.cursor().visible && t.RowUtf8(1).find("F2 = Description") != std::string::npos;
        },
        30s);
    if (!browser) {
      ++tally_.noBrowser;
      tally_.Fault("run " + std::to_string(run) + ": no browser\n" + term.ScreenDump());
      return;
    }

    // Killed after up to 120 ms: dozens of descriptions, and the kill
    // coming while one is being typed or stored.
    const auto killAt = Clock::now() + std::chrono::microseconds(
                                           std::uniform_int_distribution<int>(0, 120000)(random_));
    auto due = [&] { return Clock::now() >= killAt; };
    std::vector<std::string> closed;  // inputs ended and stored (the cursor hidden again)
    std::string pending;              // the input whose Enter was sent last, not yet stored
    for (int input = 0; !due() && !term.exited(); ++input) {
      term.Send(std::string(key::kDown) + std::string(key::kF2));
      const bool opened =
          term.WaitUntil([&](const PtyTerminal& t) { return due() || t.cursor().visible; }, 30s);
      if (due()) break;
      if (!opened) {
        ++tally_.noEditor;
        tally_.Fault("run " + std::to_string(run) + ": F2 opened no input\n" + term.ScreenDump());
        break;
      }
      const std::string text = TextFor(drive_, run, input, random_);
      term.Type(text);
      term.Send(key::kEnter);
      pending = text;
      typed_.insert(FieldOf(text));
      // The editor hides the cursor after the record has been appended.
      term.WaitUntil([&](const PtyTerminal& t) { return due() || !t.cursor().visible; }, 30s);
      if (!term.cursor().visible && !due()) {
        closed.push_back(pending);
        pending.clear();
      }
    }
    if (term.exited()) {
      ++tally_.notKilled;
      tally_.Fault("run " + std::to_string(run) + " ended by itself: " + term.stderrText());
    } else {
      term.Signal(SIGKILL);
      term.WaitExit(30s);
      if (term.termSignal() == SIGKILL) ++tally_.kills;
    }
    Check(run, closed, pending);
  }

  void Check(int run, const std::vector<std::string>& closed, const std::string& pending) {
    const std::string where = "after run " + std::to_string(run) + ": ";
    const std::uintmax_t bytes = fs::file_size(IndexDat());
    const std::vector<std::string> lines = ReadRecords(dir_.path());
    if (lines.size() < initial_.size() ||
        !std::equal(initial_.begin(), initial_.end(), lines.begin())) {
      ++tally_.torn;
      tally_.Fault(where + "the first records changed");
      return;
    }
    // The kernel may stop a write at a page boundary when the kill comes
    // during it: the record being stored may end the file cut short, with no
    // line end. The next run's record ends that line before its own.
    // Cut between its CR and its LF, the record is whole but one byte short.
    const std::string all = ReadBytes(IndexDat());
    const bool fresh = lines.size() > initial_.size() + seen_ && !pending.empty();
    if (fresh && !all.ends_with("\r\n")) {
      if (all.ends_with("\r") && lines.back().size() == kRecordChars) {
        shortByOne_.insert(lines.size() - 1);
        ++tally_.cut;
      } else if (IsCutFrom(lines.back(), pending)) {
        cut_.insert(lines.size() - 1);
        ++tally_.cut;
      }
    }
    std::uintmax_t expected = initialBytes_;
    for (std::size_t i = initial_.size(); i < lines.size(); ++i) {
      const bool last = i + 1 == lines.size();
      if (cut_.contains(i)) {
        expected += lines[i].size() + (last ? 0 : 2);
      } else {
        expected += shortByOne_.contains(i) ? kRecordBytes - 1 : kRecordBytes;
      }
    }
    if (bytes != expected) {
      ++tally_.badLength;
      tally_.Fault(where + "index.dat has " + std::to_string(bytes) + " bytes, not " +
                   std::to_string(expected));
    }

    // Every line after the ones of the last check: a whole record of a
    // typed text, each text once.
    std::vector<std::string> added;
    for (std::size_t i = initial_.size() + seen_; i < lines.size(); ++i) {
      if (cut_.contains(i)) continue;
      const std::string& line = lines[i];
      const std::string field = line.size() >= kFieldStart ? line.substr(kFieldStart) : "";
      if (line.size() != kRecordChars || line.substr(13, 3) != "   " || !typed_.contains(field)) {
        ++tally_.torn;
        tally_.Fault(where + "line " + std::to_string(i + 1) + " is no whole record: \"" + line +
                     "\"");
        continue;
      }
      if (!stored_.insert(field).second) {
        ++tally_.repeated;
        tally_.Fault(where + "stored twice: \"" + field + "\"");
      }
      added.push_back(field);
    }
    seen_ = lines.size() - initial_.size();
    tally_.appended += static_cast<int>(added.size());

    // The closed inputs in their order, then at most the pending one.
    std::size_t next = 0;
    for (const std::string& text : closed) {
      if (next < added.size() && added[next] == FieldOf(text)) {
        ++next;
      } else {
        ++tally_.lost;
        tally_.Fault(where + "missing: \"" + text + "\"");
      }
    }
    if (next < added.size() && !pending.empty() && added[next] == FieldOf(pending)) {
      ++tally_.inFlight;
      ++next;
    }
    if (next < added.size()) {
      tally_.torn += static_cast<int>(added.size() - next);
      tally_.Fault(where +
                   "records nobody finished typing: " + std::to_string(added.size() - next));
    }
  }

  // A line that a kill cut from the record of text: its first characters,
  // fewer than a record's.
  static bool IsCutFrom(const std::string& line, const std::string& text) {
    if (line.size() >= kRecordChars) return false;
    const std::string blanks = "   ";
    if (line.size() > 13 && blanks.compare(0, line.size() - 13, line, 13, 3) != 0) return false;
    return line.size() <= kFieldStart || FieldOf(text).starts_with(line.substr(kFieldStart));
  }

  int drive_;
  std::mt19937_64 random_;
  ScratchDir dir_;
  std::vector<std::string> initial_;
  std::uintmax_t initialBytes_ = 0;
  std::set<std::string> typed_;       // the description fields of every text sent with Enter
  std::set<std::string> stored_;      // the fields found in the file so far
  std::size_t seen_ = 0;              // records added, as of the last check
  std::set<std::size_t> cut_;         // the lines that were records cut short by a kill
  std::set<std::size_t> shortByOne_;  // records a kill cut between their CR and LF
  Tally tally_;
};

TEST(KillWhileAppending, EveryRecordIsWholeAndNoClosedInputIsLost) {
  const std::uint64_t seed = Seed();
  std::vector<Tally> tallies(kDrives);
  std::vector<std::thread> workers;
  const auto start = Clock::now();
  for (int d = 0; d < kDrives; ++d) {
    workers.emplace_back([&tallies, d, seed] {
      KillLoop loop(d, seed * 1000003u + static_cast<std::uint64_t>(d));
      tallies[d] = loop.Run(kKillsPerDrive);
    });
  }
  for (std::thread& w : workers) w.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  Tally all;
  for (const Tally& t : tallies) {
    all.kills += t.kills;
    all.appended += t.appended;
    all.inFlight += t.inFlight;
    all.torn += t.torn;
    all.repeated += t.repeated;
    all.lost += t.lost;
    all.cut += t.cut;
    all.badLength += t.badLength;
    all.notKilled += t.notKilled;
    all.noBrowser += t.noBrowser;
    all.noEditor += t.noEditor;
    for (const std::string& f : t.faults) all.Fault(f);
  }
  std::cout << "seed " << seed << ": " << all.kills << " kills, " << all.appended
            << " records appended (" << all.inFlight << " stored while their input closed), "
            << all.cut << " cut short by the kill, " << all.torn << " torn, " << all.lost
            << " lost, " << all.repeated << " repeated, " << all.badLength << " bad lengths, in "
            << seconds << " s\n";
  RecordProperty("seed", std::to_string(seed));
  RecordProperty("kills", all.kills);
  RecordProperty("torn", all.torn);

  std::string faults;
  for (const std::string& f : all.faults) faults += f + "\n";
  EXPECT_EQ(all.kills, kDrives * kKillsPerDrive) << faults;
  EXPECT_EQ(all.noBrowser, 0) << faults;
  EXPECT_EQ(all.notKilled, 0) << faults;
  EXPECT_EQ(all.noEditor, 0) << faults;
  EXPECT_EQ(all.torn, 0) << faults;
  EXPECT_EQ(all.lost, 0) << faults;
  EXPECT_EQ(all.repeated, 0) << faults;
  EXPECT_EQ(all.badLength, 0) << faults;
  EXPECT_GT(all.appended, all.kills) << "the runs stored too few descriptions to show anything";
}

}  // namespace
}  // namespace dov::e2e
