// The file a signal removes: only while its name still gives the file that
// was marked, and the process then ends by that signal as it would have.
#include "platform/host/signal_removal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace dov {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Marks dir/name, as it is now, for removal.
void Mark(const TempDir& dir, const std::string& name) {
  struct stat st {};
  ASSERT_EQ(lstat((dir.path() / name).c_str(), &st), 0);
  const int folder = open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  MarkForSignalRemoval(folder, name, st.st_dev, st.st_ino);
}

struct Case {
  const char* name;
  std::function<void(const TempDir&)> change;  // what happens to the file after it is marked
  bool removed;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MarkedFiles : public ::testing::TestWithParam<Case> {};

TEST_P(MarkedFiles, AreRemovedOnlyWhileTheNameGivesThem) {
  TempDir dir;
  dir.Write("sdir.txt", "the listing");
  dir.Write("other.txt", "another file");
  Mark(dir, "sdir.txt");
  GetParam().change(dir);
  const fs::path name = dir.path() / "sdir.txt";
  const bool there = fs::exists(fs::symlink_status(name));
  EXPECT_EQ(RemoveMarkedFile(), GetParam().removed);
  EXPECT_EQ(fs::exists(fs::symlink_status(name)), there && !GetParam().removed);
  EXPECT_TRUE(dir.Exists("other.txt"));
  EXPECT_FALSE(RemoveMarkedFile()) << "the mark is gone";
}

INSTANTIATE_TEST_SUITE_P(
    SignalRemoval, MarkedFiles,
    ::testing::Values(
        Case{"Unchanged", [](const TempDir&) {}, true},
        Case{"Written", [](const TempDir& d) { d.Write("sdir.txt", "longer now"); }, true},
        Case{"Gone", [](const TempDir& d) { fs::remove(d.path() / "sdir.txt"); }, false},
        Case{"ReplacedByAnother",
             [](const TempDir& d) {
               fs::rename(d.path() / "sdir.txt", d.path() / "moved.txt");
               d.Write("sdir.txt", "someone else's");
             },
             false},
        Case{"ReplacedByALinkToIt",
             [](const TempDir& d) {
               fs::rename(d.path() / "sdir.txt", d.path() / "moved.txt");
               fs::create_symlink("moved.txt", d.path() / "sdir.txt");
             },
             false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignalRemoval, ANewMarkReplacesTheOldAndNoneIsNone) {
  TempDir dir;
  dir.Write("a.txt", "a");
  dir.Write("b.txt", "b");
  Mark(dir, "a.txt");
  Mark(dir, "b.txt");
  EXPECT_TRUE(RemoveMarkedFile());
  EXPECT_TRUE(dir.Exists("a.txt"));
  EXPECT_FALSE(dir.Exists("b.txt"));
  Mark(dir, "a.txt");
  MarkForSignalRemoval(-1, {}, 0, 0);
  EXPECT_FALSE(RemoveMarkedFile());
  EXPECT_TRUE(dir.Exists("a.txt"));
}

// In a child that arms the removal with sig as it finds it, marks the
// file and raises sig: how the child ended.
int EndOfChildRaising(const TempDir& dir, int sig, bool ignored) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT dumps none
    if (ignored) signal(sig, SIG_IGN);
    ArmSignalRemoval();
    struct stat st {};
    const int folder = open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || lstat((dir.path() / "sdir.txt").c_str(), &st) != 0) _exit(100);
    MarkForSignalRemoval(folder, "sdir.txt", st.st_dev, st.st_ino);
    raise(sig);
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 1000 + WEXITSTATUS(status);
}

TEST(SignalRemoval, ASignalRemovesTheFileAndEndsTheProcessAsItSays) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    TempDir dir;
    dir.Write("sdir.txt", "the listing");
    EXPECT_EQ(EndOfChildRaising(dir, sig, false), sig) << strsignal(sig);
    EXPECT_FALSE(dir.Exists("sdir.txt")) << strsignal(sig);
  }
}

// As under nohup: the signal stays ignored, and nothing is removed.
TEST(SignalRemoval, AnIgnoredSignalStaysIgnored) {
  TempDir dir;
  dir.Write("sdir.txt", "the listing");
  EXPECT_EQ(EndOfChildRaising(dir, SIGHUP, true), 1000);
  EXPECT_TRUE(dir.Exists("sdir.txt"));
}

}  // namespace
}  // namespace dov
