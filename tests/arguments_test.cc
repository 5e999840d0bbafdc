// The program's answers to its command line, from the built program: run in
// a folder that holds a drive, with no controlling terminal (setsid), so that
// an answer that reached for the terminal or the drive would show.
#include "app/arguments.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace dov {
namespace {

using testing::TempDir;

// Compared byte for byte, line feed included: help must begin with it, and each refusal must hold
// it somewhere, so a new option changes this text too.
constexpr const char* kUsage =
    "Usage: dovralin [--help | --version | --export [--json] | --check | --compact]\n";

struct Answer {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built program to its end with the drive as its folder. The two output files lie in a
// separate temporary folder, so the checks on the drive see nothing of the test's own making, and
// they are read after the wait, when they are complete.
Answer RunProgram(const TempDir& drive, const std::vector<std::string>& args) {
  TempDir outputs;
  const std::string outFile = (outputs.path() / "out").string();
  const std::string errFile = (outputs.path() / "err").string();
  const pid_t pid = testing::StartProgram(DOVRALIN_BINARY, drive.path(), args, outFile, errFile);
  Answer answer;
  const int status = testing::WaitFor(pid);
  // A result of 128 or more leaves status at -1, which equals neither the 0 nor the 2 the tests
  // expect.
  if (status < 128) answer.status = status;
  answer.out = outputs.Read("out");
  answer.err = outputs.Read("err");
  return answer;
}

// The derived RefusedArguments takes over SetUp and TearDown, so the checks on the drive also run
// after each refused command line.
class Arguments : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_.Write("index.cfg", "x\r\nStatus\r\n");
    drive_.Write("kestrum/users/a.txt", "a");
  }
  void TearDown() override {
    // SetUp makes none of these three files, so one found here was written by the run.
    EXPECT_FALSE(drive_.Exists("dummy.bat"));
    EXPECT_FALSE(drive_.Exists("kestrum/users/index.dat"));
    EXPECT_FALSE(drive_.Exists("kestrum/users/sdir.txt"));
  }
  TempDir drive_;
};

TEST_F(Arguments, HelpTellsHowToUseItOnStandardOutput) {
  for (const char* help : {"--help", "-h"}) {
    const Answer a = RunProgram(drive_, {help});
    EXPECT_EQ(a.status, 0) << help;
    // rfind from position 0 can match at the start alone: the usage line comes first, and more
    // text may follow.
    EXPECT_EQ(a.out.rfind(kUsage, 0), 0u) << a.out;
    for (const char* part :
         {"folder that stands for drive C", "kestrum/users", "F2", "F10", "index.cfg", "CR LF",
          "index.dat", "Exit status", "--export", "--json", "--check", "--compact", "Examples"}) {
      EXPECT_NE(a.out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(a.err, "");
  }
}

TEST_F(Arguments, VersionIsOneLine) {
  const Answer a = RunProgram(drive_, {"--version"});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, "dovralin 1.4\n");
  EXPECT_EQ(a.err, "");
}

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  std::string firstLine;
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of Refusal; a failure
// then shows the arguments.
void PrintTo(const Refusal& r, std::ostream* os) { *os << ::testing::PrintToString(r.args); }

class RefusedArguments : public Arguments, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedArguments, AreNamedOnStandardErrorWithStatus2) {
  const Answer a = RunProgram(drive_, GetParam().args);
  EXPECT_EQ(a.status, 2);
  EXPECT_EQ(a.out, "");
  // Without a line feed, find gives npos and npos + 1 is 0, so the left side is empty and the
  // comparison fails.
  EXPECT_EQ(a.err.substr(0, a.err.find('\n') + 1), GetParam().firstLine + "\n");
  EXPECT_NE(a.err.find(kUsage), std::string::npos) << a.err;
}

// The first wrong argument decides, even with --help after it, and --json is refused alone or
// after --check. GoogleTest needs the names to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedArguments,
    ::testing::Values(
        Refusal{"LongOption", {"--frobnicate"}, "dovralin: unknown option '--frobnicate'"},
        Refusal{"ShortOption", {"-x"}, "dovralin: unknown option '-x'"},
        Refusal{"AFolder",
                {"C:\\"},
                "dovralin: unexpected argument 'C:\\' (start it without arguments in the folder "
                "of drive C)"},
        Refusal{"AWordBeforeHelp",
                {"foo", "--help"},
                "dovralin: unexpected argument 'foo' (start it without arguments in the folder "
                "of drive C)"},
        Refusal{"JsonAlone", {"--json"}, "dovralin: unknown option '--json'"},
        Refusal{"JsonAfterCheck", {"--check", "--json"}, "dovralin: unknown option '--json'"},
        Refusal{"AWordAfterAMode",
                {"--export", "--json", "x"},
                "dovralin: unexpected argument 'x' (start it without arguments in the folder "
                "of drive C)"},
        Refusal{"ADash",
                {"-"},
                "dovralin: unexpected argument '-' (start it without arguments in the folder of "
                "drive C)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The listing's threads: a setting from 1 to 64 is taken, anything else
// gives the machine's cores.
TEST(ListingThreads, AreTheSettingOrTheCores) {
  // hardware_concurrency may return 0 when the number is not known; one thread is expected then.
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  // 1 and 64 are the limits taken, 0 and 65 the first values outside. "8x" must not be read as 8,
  // and nullptr is the setting left out.
  const struct {
    const char* setting;
    int threads;
  } cases[] = {{"1", 1},     {"8", 8},      {"64", 64},    {nullptr, cores}, {"", cores},
               {"0", cores}, {"65", cores}, {"8x", cores}, {"-3", cores}};
  for (const auto& c : cases)
    EXPECT_EQ(ListingThreads(c.setting), c.threads) << (c.setting ? c.setting : "(unset)");
}

}  // namespace
}  // namespace dov
