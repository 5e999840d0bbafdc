// Two processes append records to the same index.dat at the same time, each
// with its own file services: every record arrives whole and exactly once,
// each writer's records in the order it wrote them, after the records the
// file held before (a trailing end mark is written over by the first record).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"
#include "platform/host/real_file_system.h"
#include "support/temp_dir.h"

namespace dov {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr int kWriters = 2;
constexpr int kRecordsEach = 500;

// Record n of a writer: 68 characters, like the ones the description editor
// writes.
std::string RecordOf(int writer, int n) {
  char head[32];
  std::snprintf(head, sizeof head, "WRITER%d  %03d   ", writer, n % 1000);
  std::string record = head;
  record += "record " + std::to_string(n) + " of writer " + std::to_string(writer);
  record.resize(68, ' ');
  return record;
}

// Forks the writers, lets them go at the same moment, and waits for them.
// Returns the exit status of each: 0, or the DOS error number it met.
std::vector<int> RunWriters(const fs::path& root) {
  int start[2];
  if (pipe(start) != 0) return {};
  std::vector<pid_t> pids;
  std::fflush(nullptr);
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(start[1]);
      char c;
      while (read(start[0], &c, 1) < 0) {
      }  // the end of the pipe: go
      int result = 0;
      try {
        RealFileSystem disk(root);
        Drive drive(disk);
        DosFiles files(drive);
        // A short pause now and then, as between two descriptions typed,
        // lets the other writer in between.
        for (int n = 0; n < kRecordsEach; ++n) {
          files.AppendRecord("index.dat", RecordOf(w, n));
          if (n % 4 == w) usleep(500);
        }
      } catch (const DosError& error) {
        result = error.number();
      } catch (...) {
        result = 250;
      }
      _exit(result);
    }
    pids.push_back(pid);
  }
  close(start[0]);
  close(start[1]);
  std::vector<int> results;
  for (pid_t pid : pids) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      results.push_back(-1);
    } else {
      results.push_back(WEXITSTATUS(status));
    }
  }
  return results;
}

struct StartCase {
  const char* name;
  std::string bytes;     // index.dat before the writers start
  bool missing = false;  // no index.dat at all
  std::size_t kept = 0;  // bytes of it that stay in front of the new records
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class TwoWriters : public ::testing::TestWithParam<StartCase> {};

TEST_P(TwoWriters, EveryRecordArrivesWholeAndOnce) {
  const StartCase& c = GetParam();
  TempDir dir;
  if (!c.missing) dir.Write("index.dat", c.bytes);

  const std::vector<int> results = RunWriters(dir.path());
  ASSERT_EQ(results.size(), static_cast<std::size_t>(kWriters));
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(results[w], 0) << "writer " << w;

  const std::string after = dir.Read("index.dat");
  const std::size_t added = static_cast<std::size_t>(kWriters * kRecordsEach) * 70;
  EXPECT_EQ(after.size(), c.kept + added);
  EXPECT_EQ(after.substr(0, c.kept), c.bytes.substr(0, c.kept));

  RealFileSystem disk(dir.path());
  Drive drive(disk);
  DosFiles files(drive);
  files.OpenInput("index.dat");
  std::vector<std::string> lines;
  while (!files.AtEnd()) lines.push_back(files.ReadLine());
  files.Close();

  // The old records, then the new ones: each whole, each once, and each
  // writer's in its own order.
  const std::size_t old = c.missing || c.kept == 0 ? 0 : 3;
  ASSERT_EQ(lines.size(), old + kWriters * kRecordsEach);
  std::map<std::string, int> wanted;  // record -> times still to be seen
  for (int w = 0; w < kWriters; ++w)
    for (int n = 0; n < kRecordsEach; ++n) ++wanted[RecordOf(w, n)];
  std::vector<int> next(kWriters, 0);
  int torn = 0;
  int turns = 0;  // places where the other writer's record follows
  int last = -1;
  for (std::size_t i = old; i < lines.size(); ++i) {
    auto it = wanted.find(lines[i]);
    if (it == wanted.end() || it->second == 0) {
      ++torn;
      ADD_FAILURE() << "line " << i + 1 << " is no record written, or one seen twice: \""
                    << lines[i] << "\"";
      continue;
    }
    --it->second;
    const int w = lines[i][6] - '0';
    if (w != last) ++turns;
    last = w;
    EXPECT_EQ(lines[i], RecordOf(w, next[w])) << "writer " << w << " out of order";
    ++next[w];
  }
  EXPECT_EQ(torn, 0);
  RecordProperty("turns", turns);
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(next[w], kRecordsEach) << "writer " << w;
}

const std::string kOld =
    "NOTES    TXT    Anna's meeting notes                                \r\n"
    "ANNA\\           Home of Anna                                        \r\n"
    "K        TXT    Eve's file k                                        \r\n";

INSTANTIATE_TEST_SUITE_P(AppendRecord, TwoWriters,
                         ::testing::Values(StartCase{"ThreeRecords", kOld, false, kOld.size()},
                                           StartCase{"ThreeRecordsAndAnEndMark", kOld + "\x1a",
                                                     false, kOld.size()},
                                           StartCase{"NoFile", "", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dov
