// The real file system under drive C, both ways of resolving a path: with
// openat2 where the kernel has it, and one component at a time.
#include "platform/host/real_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "support/deep_tree.h"
#include "support/temp_dir.h"
#include "support/test_pc.h"

namespace dov {
namespace {

namespace fs = std::filesystem;
using Resolution = RealFileSystem::Resolution;
using testing::TempDir;
using testing::TestPc;

// Gives the two instances of a test the suffixes Walk and Best, so a failure tells which way of
// resolving it met; gtest needs them unique.
std::string NameOf(const ::testing::TestParamInfo<Resolution>& info) {
  return info.param == Resolution::kWalk ? "Walk" : "Best";
}

// Runs each test once per Resolution on the same small tree and with the same expected error
// numbers, so the two ways must not differ in what they refuse.
class RealFiles : public ::testing::TestWithParam<Resolution> {
 protected:
  // The first argument is the text stored in the link: "folder" and "top.txt" resolve beside the
  // link, while "out" leads to the host's own root.
  void SetUp() override {
    dir_.Write("folder/file.txt", "inside");
    dir_.Write("top.txt", "top");
    fs::create_directory_symlink("folder", dir_.path() / "folderLink");
    fs::create_symlink("top.txt", dir_.path() / "fileLink");
    fs::create_directory_symlink("/", dir_.path() / "out");
  }
  int Open(const HostPath& path, int flags = O_RDONLY) {
    std::unique_ptr<HostFile> file;
    return disk_.OpenFile(path, flags, file);
  }
  int OpenFolder(const HostPath& path) {
    std::unique_ptr<HostFolder> folder;
    return disk_.OpenFolder(path, folder);
  }

  TempDir dir_;
  RealFileSystem disk_{dir_.path(), GetParam()};
};

TEST_P(RealFiles, ResolvesTheWayAskedFor) {
  ASSERT_EQ(disk_.rootError(), 0);
  // kBest gets no such check, because whether it walks depends on the kernel having openat2.
  if (GetParam() == Resolution::kWalk) {
    EXPECT_TRUE(disk_.walksComponents());
  }
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(disk_.OpenFile({"folder", "file.txt"}, O_RDONLY, file), 0);
  char bytes[16];
  std::size_t got = 0;
  ASSERT_EQ(file->Read(bytes, sizeof bytes, got), 0);
  EXPECT_EQ(std::string(bytes, got), "inside");
  HostStat st;
  ASSERT_EQ(disk_.Stat({"folder"}, st), 0);
  EXPECT_EQ(st.kind, HostKind::kFolder);
  ASSERT_EQ(disk_.Stat({}, st), 0);
  EXPECT_EQ(st.kind, HostKind::kFolder);
}

TEST_P(RealFiles, RefuseEveryLinkOnTheWay) {
  EXPECT_EQ(Open({"fileLink"}), ELOOP);
  // With O_TRUNC a followed link would empty top.txt; reading it at the end shows that it kept its
  // bytes.
  EXPECT_EQ(Open({"fileLink"}, O_WRONLY | O_CREAT | O_TRUNC), ELOOP);
  EXPECT_EQ(Open({"folderLink", "file.txt"}), ELOOP);
  EXPECT_EQ(Open({"folderLink", "new.txt"}, O_WRONLY | O_CREAT), ELOOP);
  EXPECT_EQ(Open({"out", "etc", "passwd"}), ELOOP);
  EXPECT_EQ(OpenFolder({"folderLink"}), ELOOP);
  EXPECT_EQ(OpenFolder({"out"}), ELOOP);
  HostStat st;
  EXPECT_EQ(disk_.Stat({"folderLink", "file.txt"}, st), ELOOP);
  // Stat refuses a link on the way but describes one at the end as itself, so a caller can tell
  // kLink from kFolder.
  ASSERT_EQ(disk_.Stat({"folderLink"}, st), 0);
  EXPECT_EQ(st.kind, HostKind::kLink);
  EXPECT_FALSE(fs::exists(dir_.path() / "folder/new.txt"));
  // Removing a link removes the link alone.
  EXPECT_EQ(disk_.Remove({"folderLink", "file.txt"}), ELOOP);
  EXPECT_EQ(disk_.Remove({"fileLink"}), 0);
  EXPECT_FALSE(dir_.Exists("fileLink"));
  EXPECT_EQ(dir_.Read("top.txt"), "top");
  EXPECT_EQ(dir_.Read("folder/file.txt"), "inside");
}

TEST_P(RealFiles, NameNothingOutsideTheRoot) {
  // The second path would end inside the root and is refused all the same: a component must be one
  // plain name. The last is nine bytes long with a zero byte after "top.txt"; taken as a C string
  // it would be cut there and name the existing file.
  for (const HostPath& path : std::vector<HostPath>{{".."},
                                                    {"folder", "..", "top.txt"},
                                                    {"."},
                                                    {""},
                                                    {"folder/file.txt"},
                                                    {std::string("top.txt\0x", 9)}}) {
    EXPECT_EQ(Open(path), ENOENT) << ::testing::PrintToString(path);
    EXPECT_EQ(OpenFolder(path), ENOENT) << ::testing::PrintToString(path);
    HostStat st;
    EXPECT_EQ(disk_.Stat(path, st), ENOENT) << ::testing::PrintToString(path);
  }
  std::unique_ptr<HostFolder> folder;
  ASSERT_EQ(disk_.OpenFolder({"folder"}, folder), 0);
  HostStat st;
  EXPECT_EQ(folder->StatEntry("..", st), ENOENT);
  EXPECT_EQ(folder->StatEntry("../top.txt", st), ENOENT);
  ASSERT_EQ(folder->StatEntry("file.txt", st), 0);
  EXPECT_EQ(st.size, 6);
}

TEST_P(RealFiles, ReadAFoldersNamesToTheEnd) {
  std::unique_ptr<HostFolder> folder;
  ASSERT_EQ(disk_.OpenFolder({}, folder), 0);
  std::map<std::string, HostKind> seen;
  std::string_view name;
  int e;
  // The loop stops at the first nonzero result, an error included, so the check after it tells a
  // full reading from one cut short.
  while ((e = folder->Next(name)) == 0) {
    HostStat st;
    ASSERT_EQ(folder->StatEntry(std::string(name), st), 0) << name;
    seen[std::string(name)] = st.kind;
  }
  EXPECT_EQ(e, kFolderEnd);
  EXPECT_EQ(folder->Next(name), kFolderEnd);
  // Comparing the whole map also shows that "." and ".." are not handed out.
  EXPECT_EQ(seen, (std::map<std::string, HostKind>{{"fileLink", HostKind::kLink},
                                                   {"folder", HostKind::kFolder},
                                                   {"folderLink", HostKind::kLink},
                                                   {"out", HostKind::kLink},
                                                   {"top.txt", HostKind::kFile}}));
}

// A folder held through a link outside the root: the path and everything
// below it lead there from then on, even once the link or the folder it named
// is swapped; below it no link is followed.
TEST_P(RealFiles, AHeldFolderIsASecondRootWhereverItsLinkPoints) {
  TempDir outside;
  outside.Write("share/anna/notes.txt", "notes");
  fs::create_directory_symlink("/", outside.path() / "share/anna/escape");
  fs::create_symlink("notes.txt", outside.path() / "share/anna/also.txt");
  fs::create_directory_symlink(outside.path() / "share", dir_.path() / "shared");
  ASSERT_EQ(OpenFolder({"shared"}), ELOOP) << "not held yet";

  // Holding follows the link at the end of the path; afterwards "shared" stats as a folder and
  // files below it open, where the same name gave ELOOP before.
  ASSERT_EQ(disk_.HoldFolder({"shared"}), 0);
  EXPECT_EQ(disk_.HoldFolder({"shared"}), 0) << "held already";
  HostStat st;
  ASSERT_EQ(disk_.Stat({"shared"}, st), 0);
  EXPECT_EQ(st.kind, HostKind::kFolder);
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(disk_.OpenFile({"shared", "anna", "notes.txt"}, O_RDONLY, file), 0);
  char bytes[16];
  std::size_t got = 0;
  ASSERT_EQ(file->Read(bytes, sizeof bytes, got), 0);
  EXPECT_EQ(std::string(bytes, got), "notes");
  EXPECT_EQ(Open({"shared", "anna", "new.txt"}, O_WRONLY | O_CREAT), 0);
  EXPECT_TRUE(outside.Exists("share/anna/new.txt"));
  EXPECT_EQ(Open({"shared", "anna", "also.txt"}), ELOOP);
  EXPECT_EQ(Open({"shared", "anna", "also.txt"}, O_WRONLY | O_APPEND), ELOOP);
  EXPECT_EQ(OpenFolder({"shared", "anna", "escape"}), ELOOP);
  EXPECT_EQ(disk_.HoldFolder({"shared", "anna", "escape", "etc"}), ELOOP);
  EXPECT_EQ(disk_.Stat({"shared", "anna", "escape", "etc"}, st), ELOOP);
  // A held name counts as a folder, so Remove gives EISDIR and the link stays on the disk; an
  // unheld link would be removed.
  EXPECT_EQ(disk_.Remove({"shared"}), EISDIR);
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "shared"));

  // The share moves away and another folder takes its name and its link.
  const fs::path moved = outside.path() / "moved";
  // The hold is on the folder that was opened, not on its name: late.txt must land in "moved",
  // though the link now leads to the new share with the decoy.
  fs::rename(outside.path() / "share", moved);
  outside.Write("share/anna/notes.txt", "decoy");
  EXPECT_EQ(Open({"shared", "anna", "late.txt"}, O_WRONLY | O_CREAT), 0);
  EXPECT_TRUE(fs::exists(moved / "anna/late.txt"));
  EXPECT_FALSE(outside.Exists("share/anna/late.txt"));
}

TEST_P(RealFiles, OnlyAFolderIsHeld) {
  EXPECT_EQ(disk_.HoldFolder({"fileLink"}), ENOTDIR);
  EXPECT_EQ(disk_.HoldFolder({"top.txt"}), ENOTDIR);
  EXPECT_EQ(disk_.HoldFolder({"missing"}), ENOENT);
  EXPECT_EQ(disk_.HoldFolder({"folderLink", "x"}), ELOOP) << "each link on the way is held first";
  HostStat st;
  // A failed hold changes nothing: fileLink is still seen as a link.
  ASSERT_EQ(disk_.Stat({"fileLink"}, st), 0);
  EXPECT_EQ(st.kind, HostKind::kLink);
}

// A file opened through its link is read; the same name is never written.
TEST_P(RealFiles, ALinkedFileIsOpenedForReadingAlone) {
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(disk_.OpenLinkedFile({"fileLink"}, file), 0);
  char bytes[16];
  std::size_t got = 0;
  ASSERT_EQ(file->Read(bytes, sizeof bytes, got), 0);
  EXPECT_EQ(std::string(bytes, got), "top");
  std::size_t written = 0;
  EXPECT_NE(file->Write("x", 1, written), 0);
  EXPECT_EQ(Open({"fileLink"}, O_WRONLY), ELOOP);
  EXPECT_EQ(dir_.Read("top.txt"), "top");
  // Just the last component may be a link here; one on the way still gives ELOOP.
  EXPECT_EQ(disk_.OpenLinkedFile({"folderLink", "file.txt"}, file), ELOOP);
}

// Folders deeper than a path name can reach in one call.
TEST_P(RealFiles, AFolderAtAnyDepthIsReached) {
  constexpr int kDepth = 200;  // 200 x 27 bytes: over PATH_MAX
  testing::MakeDeepTree(dir_.path() / "folder", kDepth, 1000000000);
  HostPath deep = testing::DeepPath(kDepth);
  deep.insert(deep.begin(), "folder");
  EXPECT_EQ(OpenFolder(deep), 0);
  HostPath file = deep;
  file.push_back(testing::DeepFileName(kDepth));
  EXPECT_EQ(Open(file), 0);
  HostStat st;
  ASSERT_EQ(disk_.Stat(file, st), 0);
  EXPECT_EQ(st.size, 8);
  // A link is refused there as near the root: at the end and on the way,
  // past what one call resolves.
  HostPath onTheWay(deep.begin(), deep.begin() + 170);
  // One openat per component, since even these 170 components pass PATH_MAX: about 169 x 27 = 4563
  // bytes against 4096. A failed step leaves -1, on which the later openat calls fail too, so one
  // check after the loop is enough.
  int at = ::open(dir_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& name : onTheWay) {
    const int next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    at = next;
  }
  ASSERT_GE(at, 0);
  // The link points at the drive's own root, so "up" and "up/folder" would both exist if it were
  // followed; a wrongly followed link shows as success, not as a missing file.
  ASSERT_EQ(::symlinkat(dir_.path().c_str(), at, "up"), 0);
  onTheWay.push_back("up");
  EXPECT_EQ(OpenFolder(onTheWay), ELOOP);
  onTheWay.push_back("folder");
  EXPECT_EQ(OpenFolder(onTheWay), ELOOP);
  EXPECT_EQ(Open(onTheWay), ELOOP);
  ::unlinkat(at, "up", 0);
  ::close(at);
  testing::RemoveDeepTree(dir_.path() / "folder", kDepth);
}

INSTANTIATE_TEST_SUITE_P(RealFileSystem, RealFiles,
                         ::testing::Values(Resolution::kBest, Resolution::kWalk), NameOf);

// The start folder is renamed and a link to a copy of the drive takes its
// place after the drive was opened, before the run: every file the run
// reads and writes is still the renamed folder's, nothing is written in the
// copy.
class StartFolderSwapped : public ::testing::TestWithParam<Resolution> {};

TEST_P(StartFolderSwapped, TheRunStaysInTheFolderItOpened) {
  TestPc pc(GetParam());
  TempDir decoy;
  // Both trees hold the same files, so a run that strayed into the copy would get through as well
  // and be told apart by where its writes landed.
  for (const TempDir* d : {&pc.dir, &decoy}) {
    d->Write("index.cfg", "# swap\r\nline\r\nSwapped\r\n");
    d->Write("kestrum/users/anna/notes.txt", "notes\r\n");
    d->Write("kestrum/users/index.dat", "");
  }
  const fs::path moved = pc.root.string() + ".moved";
  fs::rename(pc.root, moved);
  fs::create_directory_symlink(decoy.path(), pc.root);
  // A folder's modification time changes when a name is made or removed in it, so this catches
  // even a dummy.bat or sdir.txt deleted again before the end, which the Exists checks cannot see.
  // The times must be read after the copy is filled.
  const auto decoyRootTime = fs::last_write_time(decoy.path());
  const auto decoyUsersTime = fs::last_write_time(decoy.path() / "kestrum/users");

  // F2 opens the description input, Enter (13) ends it so that the text reaches index.dat, and F10
  // ends the run.
  pc.keyboard.OnWait(Extended(scan::kF2));
  pc.keyboard.Type("typed after the swap");
  pc.keyboard.OnWait({Ordinary(13), Extended(scan::kF10)});
  const RunOutcome outcome = pc.Run();

  // This removes the link, not the copy behind it. It has to go first, as a folder cannot be
  // renamed onto a link; afterwards pc.ReadFile finds the real tree under its old name.
  fs::remove(pc.root);
  fs::rename(moved, pc.root);
  EXPECT_EQ(outcome.how, RunEnd::kExitKey);
  EXPECT_NE(pc.ReadFile("kestrum/users/index.dat").find("typed after the swap"), std::string::npos);
  EXPECT_EQ(decoy.Read("kestrum/users/index.dat"), "");
  EXPECT_FALSE(decoy.Exists("dummy.bat"));
  EXPECT_FALSE(decoy.Exists("kestrum/users/sdir.txt"));
  EXPECT_EQ(fs::last_write_time(decoy.path()), decoyRootTime) << "a file was made in the copy";
  EXPECT_EQ(fs::last_write_time(decoy.path() / "kestrum/users"), decoyUsersTime)
      << "a file was made in the copy";
}

INSTANTIATE_TEST_SUITE_P(RealFileSystem, StartFolderSwapped,
                         ::testing::Values(Resolution::kBest, Resolution::kWalk), NameOf);

TEST(RealFileSystem, ARemovedStartFolderCannotBeOpened) {
  TempDir dir;
  const fs::path gone = dir.path() / "gone";
  fs::create_directory(gone);
  RealFileSystem missing(gone / "never made");
  EXPECT_EQ(missing.rootError(), ENOENT);

  // Opened by its name while it still is there, as the program's current
  // folder is, then removed.
  const int held = open(gone.c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(held, 0);
  fs::remove(gone);
  // The descriptor keeps the removed folder alive, and a plain open through /proc/self/fd would
  // still reach it; the file system must report ENOENT even so, and the later calls must give it
  // too.
  RealFileSystem removed("/proc/self/fd/" + std::to_string(held));
  close(held);
  EXPECT_EQ(removed.rootError(), ENOENT);
  std::unique_ptr<HostFile> file;
  EXPECT_EQ(removed.OpenFile({"index.cfg"}, O_RDONLY, file), ENOENT);
  HostStat st;
  EXPECT_EQ(removed.Stat({}, st), ENOENT);
}

// The program started in a folder that has been removed says so on one line
// of standard error and ends with status 2.
TEST(RealFileSystem, TheProgramInARemovedFolderEndsWithStatus2) {
  TempDir dir;
  const fs::path gone = dir.path() / "gone";
  fs::create_directory(gone);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child removes its own current folder and then runs the program, which inherits it. Status
  // 100 (folder not set up) and 101 (exec failed) differ from the expected 2, and _exit skips the
  // destructors of the objects copied by fork.
  if (pid == 0) {
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) _exit(100);
    execl(DOVRALIN_BINARY, DOVRALIN_BINARY, static_cast<char*>(nullptr));
    _exit(101);
  }
  // The parent must drop its own write end, or read would never see the end of the pipe and the
  // loop would hang.
  close(err[1]);
  std::string text;
  char buffer[256];
  // Reading comes before waitpid, so a child that writes more than the pipe holds cannot block
  // while the parent waits for it.
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(text, "dovralin: cannot open the start folder as drive C: No such file or directory\n");
}

}  // namespace
}  // namespace dov
