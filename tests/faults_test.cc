// Host failures on real files, through whole in-process runs on a temporary
// drive: files and folders that cannot be opened, read, written or deleted,
// a full disk, a missing users folder, a folder that cannot be read and a
// loop of symbolic links. Each run must end the way the failure calls for,
// and index.dat must be byte for byte as it was, or have whole 70-byte
// records added.
//
// Permission bits do not stop root, so the tests that rely on them run the
// program in a forked child that first becomes the unprivileged user 65534;
// the drive is handed to that user beforehand. The child reports through its
// exit status, its failures are printed as they happen.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/test_pc.h"

namespace dov {
namespace {

namespace fs = std::filesystem;
using testing::TestPc;

constexpr std::string_view kConfig = "# fault tests\r\nline one\r\nFault tests\r\n";
constexpr int kChildSkipped = 77;

// A record as the description editor writes it: the 13-character shown
// name, three blanks, the 52-character field, CR LF.
std::string Record(std::string_view name, std::string_view text) {
  std::string record(name.substr(0, 13));
  record.resize(13, ' ');
  record += "   ";
  std::string field(text.substr(0, 52));
  field.resize(52, ' ');
  return record + field + "\r\n";
}

const std::string kIndexDat =
    Record("NOTES    TXT", "meeting notes") + Record("TODO     TXT", "for Monday");

// A keyboard that runs a hook the first time the browser waits for a key,
// before it presses the next scripted key.
class HookKeyboard : public ScriptedKeyboard {
 public:
  using ScriptedKeyboard::ScriptedKeyboard;
  const ProgramState* state = nullptr;
  std::function<void()> inBrowser;

 protected:
  bool Idle(bool blocking, int restMs) override {
    if (inBrowser && state && state->run.browserWaiting) {
      auto hook = std::move(inBrowser);
      inBrowser = nullptr;
      hook();
    }
    return ScriptedKeyboard::Idle(blocking, restMs);
  }
};

// A whole PC whose keyboard can act when the browser is reached.
struct FaultPc : TestPc {
  FaultPc() { keys.state = &run.state; }
  HookKeyboard keys{traps};
  Console hookedConsole{screen, keys, speaker, traps};
  PlatformServices hookedServices{hookedConsole, drive, files, shell, out};
  Program run{hookedServices};

  // index.cfg in the root and a small users tree with index.dat.
  void MakeDrive() {
    WriteFile("index.cfg", kConfig);
    WriteFile("kestrum/users/anna/notes.txt", "notes\r\n");
    WriteFile("kestrum/users/anna/report.doc", "report");
    WriteFile("kestrum/users/bram/todo.txt", "todo\r\n");
    WriteFile("kestrum/users/index.dat", kIndexDat);
  }
  fs::path Users() const { return root / "kestrum/users"; }

  // The run's end; nullopt when it waited for a key after the script.
  std::optional<RunOutcome> RunToEnd() {
    try {
      return run.Run();
    } catch (const ScriptExhausted&) {
      return std::nullopt;
    }
  }
  // True when some entry's text begins with the given text.
  bool HasEntry(std::string_view start) const {
    const EntryTable& entries = run.state.entries;
    for (std::int64_t n = 1; n < entries.entryCount; ++n)
      if (entries.entryText.at(n).rfind(start, 0) == 0) return true;
    return false;
  }
};

// F2, a description and Enter, in the browser.
void DescribeSelectedEntry(HookKeyboard& keys) {
  keys.OnWait(Extended(scan::kF2));
  keys.Type("added in a fault test");
  keys.OnWait(Ordinary(13));
}

void ExpectEndedWith(const std::optional<RunOutcome>& outcome, RunEnd how, int number) {
  ASSERT_TRUE(outcome.has_value()) << "the run did not end";
  EXPECT_EQ(outcome->how, how);
  EXPECT_EQ(outcome->errorNumber, number);
}

// index.dat is what it was, or that with whole records added (one written
// over a trailing byte 26 included).
void ExpectWholeRecords(const std::string& before, const std::string& after) {
  if (after == before) return;
  std::string base = before;
  if (!base.empty() && base.back() == 26 && after.size() >= base.size() &&
      after.compare(0, base.size(), base) != 0)
    base.pop_back();
  ASSERT_GE(after.size(), base.size()) << "index.dat was shortened";
  ASSERT_EQ(after.substr(0, base.size()), base) << "index.dat was changed";
  std::string added = after.substr(base.size());
  ASSERT_EQ(added.size() % 70, 0u) << "a partial record was left in index.dat";
  for (std::size_t at = 0; at < added.size(); at += 70)
    EXPECT_EQ(added.substr(at + 68, 2), "\r\n") << "a record that does not end in CR LF";
}

// The whole drive handed to the user that the children run as (65534 when
// the tests run as root), every folder and file usable by its owner, so
// that the bits a test then takes away are what stops it.
void GiveDriveAway(const fs::path& root) {
  const uid_t uid = geteuid() == 0 ? 65534 : geteuid();
  const gid_t gid = geteuid() == 0 ? 65534 : getegid();
  auto give = [&](const fs::path& p, bool isDirectory) {
    ASSERT_EQ(lchown(p.c_str(), uid, gid), 0) << p;
    if (!isDirectory)
      fs::permissions(p, fs::perms(0644));
    else
      fs::permissions(p, fs::perms(0755));
  };
  give(root, true);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_symlink()) {
      ASSERT_EQ(lchown(entry.path().c_str(), uid, gid), 0);
      continue;
    }
    give(entry.path(), entry.is_directory());
  }
}

// Runs body in a forked child, which never returns into the test. With
// unprivileged set and running as root, the child first becomes user and
// group 65534, so that permission bits hold.
void InChild(const fs::path& root, bool unprivileged, const std::function<void()>& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    if (unprivileged && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      if (access(root.c_str(), R_OK | W_OK | X_OK) != 0) _exit(kChildSkipped);
    }
    try {
      body();
    } catch (...) {
      ADD_FAILURE() << "the run in the child raised an exception";
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kChildSkipped)
    GTEST_SKIP() << "the temporary drive cannot be reached by user 65534";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the run in the child failed (see above)";
}

TEST(Faults, ReadOnlyIndexDatEndsTheRunWhenCaptureOpensItForAppending) {
  FaultPc pc;
  pc.MakeDrive();
  GiveDriveAway(pc.root);
  fs::permissions(pc.Users() / "index.dat", fs::perms(0444));
  InChild(pc.root, true, [&] {
    auto outcome = pc.RunToEnd();
    ExpectEndedWith(outcome, RunEnd::kErrorTrap, 75);
    EXPECT_EQ(pc.run.state.view.highlightRow, 0) << "the browser was reached";
  });
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
}

TEST(Faults, IndexDatReadOnlyOnceTheBrowserRunsFailsTheAppendWith75) {
  FaultPc pc;
  pc.MakeDrive();
  GiveDriveAway(pc.root);
  pc.keys.inBrowser = [&] { fs::permissions(pc.Users() / "index.dat", fs::perms(0444)); };
  DescribeSelectedEntry(pc.keys);
  InChild(pc.root, true, [&] {
    auto outcome = pc.RunToEnd();
    ExpectEndedWith(outcome, RunEnd::kErrorTrap, 75);
    EXPECT_FALSE(pc.keys.inBrowser) << "the browser was not reached";
    EXPECT_TRUE(pc.keys.exhausted()) << "the description was not typed";
  });
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
}

TEST(Faults, AFolderNamedIndexDatIsAnAccessErrorInTheErrorTrap) {
  FaultPc pc;
  pc.MakeDrive();
  fs::remove(pc.Users() / "index.dat");
  fs::create_directory(pc.Users() / "index.dat");
  pc.WriteFile("kestrum/users/index.dat/inside.txt", "kept");
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kErrorTrap, 75);
  EXPECT_TRUE(fs::is_directory(pc.Users() / "index.dat"));
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat/inside.txt"), "kept");
}

TEST(Faults, AFolderNamedIndexCfgGetsTheStandardReportWith75) {
  FaultPc pc;
  pc.MakeDrive();
  fs::remove(pc.root / "index.cfg");
  fs::create_directory(pc.root / "index.cfg");
  auto outcome = pc.RunToEnd();
  ExpectEndedWith(outcome, RunEnd::kStandardReport, 75);
  EXPECT_EQ(pc.out.written.rfind("\r\nPath/File access error in line No line number in module "
                                 "DOVRALI4 at address ",
                                 0),
            0u)
      << pc.out.written;
  EXPECT_TRUE(pc.speaker.played.empty()) << "the standard report plays no tune";
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
  EXPECT_FALSE(pc.Exists("dummy.bat"));
}

// The file size limit is set once the browser runs, just above the file's
// length, so the description record cannot be written whole.
class DiskFull : public ::testing::TestWithParam<std::string> {};

TEST_P(DiskFull, WhileAppendingLeavesNoPartOfTheRecord) {
  const std::string before = GetParam();
  FaultPc pc;
  pc.MakeDrive();
  pc.WriteFile("kestrum/users/index.dat", before);
  pc.keys.inBrowser = [&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = before.size() + 30;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  };
  DescribeSelectedEntry(pc.keys);
  InChild(pc.root, false, [&] {
    auto outcome = pc.RunToEnd();
    ExpectEndedWith(outcome, RunEnd::kErrorTrap, 61);
  });
  ExpectWholeRecords(before, pc.ReadFile("kestrum/users/index.dat"));
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFull,
                         ::testing::Values(kIndexDat, kIndexDat + '\x1a',
                                           std::string(kIndexDat).append(40, 'x')),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           const std::string& text = info.param;
                           if (text.back() == '\x1a') return std::string("EndMark");
                           if (text.back() == '\n') return std::string("LineEnd");
                           return std::string("NoLineEnd");
                         });

TEST(Faults, AMissingUsersFolderListsTheStartDirectory) {
  FaultPc pc;
  pc.WriteFile("index.cfg", kConfig);
  pc.WriteFile("readme.txt", "start directory\r\n");
  pc.WriteFile("tools/check.exe", "MZ");
  pc.keys.OnWait(Extended(scan::kF10));
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kExitKey, 0);
  EXPECT_TRUE(pc.HasEntry("README   TXT"));
  EXPECT_TRUE(pc.HasEntry("CHECK    EXE"));
  EXPECT_TRUE(pc.Exists("index.dat"));
  EXPECT_EQ(pc.ReadFile("index.dat"), "");
  EXPECT_FALSE(pc.Exists("sdir.txt"));
  EXPECT_FALSE(pc.Exists("dummy.bat"));
}

TEST(Faults, AFolderThatCannotBeReadIsListedAsEmpty) {
  FaultPc pc;
  pc.MakeDrive();
  pc.WriteFile("kestrum/users/carl/secret.txt", "secret");
  pc.WriteFile("kestrum/users/carl/deeper/more.txt", "more");
  GiveDriveAway(pc.root);
  fs::permissions(pc.Users() / "carl", fs::perms::none);
  pc.keys.OnWait(Extended(scan::kF10));
  InChild(pc.root, true, [&] {
    ExpectEndedWith(pc.RunToEnd(), RunEnd::kExitKey, 0);
    EXPECT_TRUE(pc.HasEntry("CARL ")) << "the folder itself is listed";
    EXPECT_TRUE(pc.HasEntry("CARL\\")) << "the folder has its section";
    EXPECT_TRUE(pc.HasEntry("NOTES    TXT"));
    EXPECT_TRUE(pc.HasEntry("TODO     TXT"));
    EXPECT_FALSE(pc.HasEntry("SECRET   TXT"));
    EXPECT_FALSE(pc.HasEntry("MORE     TXT"));
  });
  fs::permissions(pc.Users() / "carl", fs::perms::owner_all);
  EXPECT_EQ(pc.ReadFile("kestrum/users/carl/secret.txt"), "secret");
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
}

TEST(Faults, LoopsOfSymbolicLinksEndAndAreNotFollowed) {
  FaultPc pc;
  pc.MakeDrive();
  fs::create_directory_symlink("..", pc.Users() / "anna/up");
  fs::create_directory_symlink(pc.Users(), pc.Users() / "bram/users");
  fs::create_symlink("self", pc.Users() / "self");
  fs::create_symlink("ping", pc.Users() / "pong");
  fs::create_symlink("pong", pc.Users() / "ping");
  pc.keys.OnWait(Extended(scan::kF10));
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kExitKey, 0);
  EXPECT_TRUE(pc.HasEntry("NOTES    TXT"));
  EXPECT_LT(pc.run.state.entries.entryCount, 60) << "a link was followed into a folder";
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
}

TEST(Faults, SdirTxtThatCannotBeDeletedIsAnAccessErrorInTheErrorTrap) {
  FaultPc pc;
  pc.MakeDrive();
  pc.WriteFile("kestrum/users/sdir.txt", "");
  GiveDriveAway(pc.root);
  // Files in the users folder can be written, but none can be deleted.
  fs::permissions(pc.Users(), fs::perms(0555));
  InChild(pc.root, true, [&] {
    auto outcome = pc.RunToEnd();
    ExpectEndedWith(outcome, RunEnd::kErrorTrap, 75);
    EXPECT_GT(pc.run.state.listing.lastSlot, 1) << "the listing was not read";
    EXPECT_EQ(pc.run.state.entries.entryCount, 0) << "the parser ran";
  });
  fs::permissions(pc.Users(), fs::perms::owner_all);
  EXPECT_TRUE(pc.Exists("kestrum/users/sdir.txt"));
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
}

}  // namespace
}  // namespace dov
