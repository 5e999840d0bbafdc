#include "platform/dos/command_shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/host/real_file_system.h"
#include "platform/pc/key_traps.h"
#include "platform/pc/screen.h"
#include "support/child_process.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace dov {
namespace {

namespace fs = std::filesystem;
using testing::ErrorNumberOf;
using testing::FaultyFileSystem;
using testing::FsOp;
using testing::TempDir;

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("index.cfg", "cfg");
    dir_.Write("kestrum/users/anna/report.doc", "12345");
    dir_.Write("kestrum/users/index.dat", "");
  }
  void Run(std::string_view line) { shell_.RunCommand(line); }
  // The text of a screen row without trailing blanks.
  std::string Row(int row) const {
    std::string text;
    for (int col = 1; col <= Screen::kCols; ++col)
      text.push_back(static_cast<char>(screen_.At(row, col).code));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // The rows written so far, up to the cursor.
  std::vector<std::string> Written() const {
    std::vector<std::string> rows;
    for (int row = 1; row < screen_.cursor().row; ++row) rows.push_back(Row(row));
    return rows;
  }
  fs::path Host(const std::string& rel) const { return dir_.path() / rel; }

  TempDir dir_;
  RealFileSystem disk_{dir_.path()};
  FaultyFileSystem faults_{disk_};
  Drive drive_{faults_};
  Screen screen_;
  KeyTraps traps_;
  DosShell shell_{drive_, screen_, traps_};
};

using Rows = std::vector<std::string>;

TEST_F(Shell, RunsTheProgramsThreeCommandsAndItsWayBack) {
  dir_.Write("dummy.bat", "@echo off\r\ncd kestrum\\users\r\n");
  Run("dummy");
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\KESTRUM\\USERS");
  EXPECT_TRUE(Written().empty()) << Row(1);
  Run("del C:\\dummy.bat");
  EXPECT_FALSE(dir_.Exists("dummy.bat"));
  Run("dir /ogn/s > sdir.txt");
  const std::string listing = dir_.Read("kestrum/users/sdir.txt");
  EXPECT_NE(listing.find(" Directory of C:\\KESTRUM\\USERS\r\n"), std::string::npos);
  EXPECT_NE(listing.find(" Directory of C:\\KESTRUM\\USERS\\ANNA\r\n"), std::string::npos);
  EXPECT_NE(listing.find("\r\nSDIR     TXT         0 "), std::string::npos);
  EXPECT_TRUE(Written().empty()) << "the listing went into the file";
  Run("cd\\");
  EXPECT_TRUE(drive_.current().empty());
  EXPECT_FALSE(traps_.suspended());
}

TEST_F(Shell, EchoOnShowsEachLineAfterThePrompt) {
  dir_.Write("show.bat", "echo hello\r\ncd kestrum\r\n@echo quiet\r\necho off\r\necho gone\r\n");
  Run("SHOW.BAT");
  EXPECT_EQ(Written(), (Rows{"C:\\>echo hello", "hello", "C:\\>cd kestrum", "quiet",
                             "C:\\KESTRUM>echo off", "gone"}));
}

TEST_F(Shell, ABatchFileHandsOverToAnotherAndDoesNotResume) {
  dir_.Write("first.bat", "@echo off\r\necho one\r\nsecond\r\necho never\r\n");
  dir_.Write("second.bat", "@echo off\r\necho two\r\n");
  dir_.Write("forever.bat", "@forever\r\n");
  Run("first");
  EXPECT_EQ(Written(), (Rows{"one", "two"}));
  Run("forever");  // ends
}

TEST_F(Shell, ChangesTheSharedDirectory) {
  struct Step {
    const char* line;
    const char* after;
    const char* shown;  // the row written, if any
  };
  for (const Step& s : std::vector<Step>{
           {"cd kestrum\\users", "C:\\KESTRUM\\USERS", ""},
           {"cd", "C:\\KESTRUM\\USERS", "C:\\KESTRUM\\USERS"},
           {"cd C:", "C:\\KESTRUM\\USERS", "C:\\KESTRUM\\USERS"},
           {"cd..", "C:\\KESTRUM", ""},
           {"CHDIR USERS\\ANNA", "C:\\KESTRUM\\USERS\\ANNA", ""},
           {"cd ..\\..", "C:\\KESTRUM", ""},
           {"cd\\", "C:\\", ""},
           {"cd C:\\kestrum", "C:\\KESTRUM", ""},
           {"cd \\", "C:\\", ""},
           {"cd ..", "C:\\", ""},
           {"cd nosuch", "C:\\", "Invalid directory"},
           {"cd index.cfg", "C:\\", "Invalid directory"},
           {"cd kestrum users", "C:\\", "Too many parameters - users"},
           {"cd D:\\", "C:\\", "Invalid drive"},
           {"  @cd kestrum", "C:\\KESTRUM", ""},
       }) {
    const int rowBefore = screen_.cursor().row;
    Run(s.line);
    EXPECT_EQ(drive_.CurrentDosPath(), s.after) << s.line;
    if (*s.shown) {
      EXPECT_EQ(Row(rowBefore), s.shown) << s.line;
      EXPECT_EQ(screen_.cursor().row, rowBefore + 1) << s.line;
    } else {
      EXPECT_EQ(screen_.cursor().row, rowBefore) << s.line << " wrote " << Row(rowBefore);
    }
  }
}

TEST_F(Shell, ALinkIsNoDirectoryToChangeTo) {
  fs::create_directory_symlink("/", Host("out"));
  Run("cd out");
  EXPECT_EQ(Row(1), "Invalid directory");
  EXPECT_TRUE(drive_.current().empty());
}

TEST_F(Shell, DeletesFilesByRelativeAndAbsoluteName) {
  dir_.Write("dummy.bat", "x");
  dir_.Write("kestrum/users/old.txt", "x");
  ASSERT_TRUE(drive_.ChangeDir("kestrum\\users"));
  Run("del old.txt");
  EXPECT_FALSE(dir_.Exists("kestrum/users/old.txt"));
  Run("erase C:\\DUMMY.BAT");
  EXPECT_FALSE(dir_.Exists("dummy.bat"));
  Run("del C:\\dummy.bat");
  Run("del anna");
  Run("del");
  Run("del a b");
  EXPECT_EQ(Written(), (Rows{"File not found", "Access denied", "Required parameter missing",
                             "Too many parameters - b"}));
  EXPECT_TRUE(fs::is_directory(Host("kestrum/users/anna")));
}

TEST_F(Shell, RefusesWhatItDoesNotKnow) {
  dir_.Write("tool.com", "MZ");
  Run("dir /x");
  Run("dir /ogn/s/x");
  Run("dir /oq");
  Run("dir kestrum extra");
  Run("dir nosuch");
  Run("format c:");
  Run("tool");
  Run("tool.com");
  Run("echo >");
  EXPECT_EQ(Written(),
            (Rows{"Invalid switch - /x", "Invalid switch - /x", "Invalid switch - /oq",
                  "Too many parameters - extra", "File not found", "Bad command or file name",
                  "Bad command or file name", "Bad command or file name", "Syntax error"}));
}

TEST_F(Shell, ListsToTheScreenWithoutRedirection) {
  Run("dir kestrum\\users/b/ogn");
  EXPECT_EQ(Written(), (Rows{"ANNA", "INDEX.DAT"}));
  Run("cls");
  Run("dir");
  EXPECT_EQ(Row(2), " Volume in drive C has no label");
  EXPECT_EQ(Row(4), " Directory of C:\\");
}

TEST_F(Shell, RedirectionMakesTheTargetFirstAndAppends) {
  ASSERT_TRUE(drive_.ChangeDir("kestrum\\users"));
  Run("dir>list.txt");
  EXPECT_NE(dir_.Read("kestrum/users/list.txt").find("\r\nLIST     TXT         0 "),
            std::string::npos);
  Run("echo first > out.txt");
  Run("echo second >>out.txt");
  EXPECT_EQ(dir_.Read("kestrum/users/out.txt"), "first\r\nsecond\r\n");
  dir_.Write("kestrum/users/eof.txt", "old\r\n\x1a");
  Run("echo new >> eof.txt");
  EXPECT_EQ(dir_.Read("kestrum/users/eof.txt"), "old\r\nnew\r\n");
  Run("echo x > nosuch\\out.txt");
  Run("echo x > anna");
  EXPECT_EQ(Written(), (Rows{"File creation error", "File creation error"}));
  EXPECT_FALSE(dir_.Exists("kestrum/users/nosuch"));
}

TEST_F(Shell, ALineOfMoreThan124CharactersIsError5) {
  EXPECT_EQ(ErrorNumberOf([&] { Run("rem " + std::string(120, 'x')); }), 0);
  EXPECT_EQ(ErrorNumberOf([&] { Run("rem " + std::string(121, 'x')); }), 5);
  EXPECT_FALSE(traps_.suspended());
}

// Passes every call on, and tells on each folder opened.
class WatchingFileSystem : public FileSystem {
 public:
  explicit WatchingFileSystem(FileSystem& inner) : inner_(inner) {}
  int OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) override {
    return inner_.OpenFile(path, flags, file);
  }
  int OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) override {
    if (onFolder) onFolder();
    return inner_.OpenFolder(path, folder);
  }
  int Stat(const HostPath& path, HostStat& stat) override { return inner_.Stat(path, stat); }
  int Remove(const HostPath& path) override { return inner_.Remove(path); }
  int FreeBytes(std::int64_t& bytes) override { return inner_.FreeBytes(bytes); }
  std::function<void()> onFolder;

 private:
  FileSystem& inner_;
};

TEST_F(Shell, TheTrapsAreSuspendedWhileACommandRuns) {
  dir_.Write("many/a/f", "");
  dir_.Write("many/b/f", "");
  WatchingFileSystem watching(disk_);
  Drive drive(watching);
  DosShell shell(drive, screen_, traps_);
  // Folders are opened on the walk's threads.
  std::atomic<int> folders = 0;
  std::atomic<int> suspended = 0;
  watching.onFolder = [&] {
    ++folders;
    if (traps_.suspended()) ++suspended;
  };
  shell.RunCommand("dir /s many > list.txt");
  EXPECT_GE(folders.load(), 3);
  EXPECT_EQ(suspended.load(), folders.load()) << "a folder was read while the traps were on";
  EXPECT_FALSE(traps_.suspended());
  EXPECT_NE(dir_.Read("list.txt").find("Total files listed:"), std::string::npos);
}

TEST_F(Shell, AFailingListingIsAMessage) {
  ASSERT_TRUE(drive_.ChangeDir("kestrum\\users"));
  faults_.Inject(testing::Fail(FsOp::kWriteAt, ENOSPC).On("sdir.txt"));
  EXPECT_EQ(ErrorNumberOf([&] { Run("dir /s > sdir.txt"); }), 0);
  EXPECT_EQ(Written(), (Rows{"Insufficient disk space"}));
  EXPECT_EQ(dir_.Read("kestrum/users/sdir.txt"), "");
  EXPECT_FALSE(traps_.suspended());
  ASSERT_TRUE(shell_.OutputError().has_value());
  EXPECT_EQ(shell_.OutputError()->number(), 61);
  faults_.Clear();
  Run("dir /s > sdir.txt");
  EXPECT_FALSE(shell_.OutputError().has_value()) << "kept from the command before";
}

// The target of > or >> must be a plain file of its own: a pipe (never
// waited on for a reader) and a second hard link (never cut) are refused
// like a folder, and the refusal is kept as the line's output error.
TEST_F(Shell, RedirectionRefusesWhatIsNoPlainFileOfItsOwn) {
  ASSERT_EQ(mkfifo(Host("pipe").c_str(), 0600), 0);
  dir_.Write("elsewhere/kept.txt", "kept");
  fs::create_hard_link(Host("elsewhere/kept.txt"), Host("linked.txt"));
  for (const char* line : {"dir > pipe", "echo x >> pipe", "dir > linked.txt"}) {
    SCOPED_TRACE(line);
    screen_.ClearScreen();
    Run(line);
    EXPECT_EQ(Written(), (Rows{"File creation error"}));
    ASSERT_TRUE(shell_.OutputError().has_value());
    EXPECT_EQ(shell_.OutputError()->number(), 75);
  }
  EXPECT_EQ(dir_.Read("elsewhere/kept.txt"), "kept");
  EXPECT_TRUE(fs::is_fifo(Host("pipe")));
  // Appending cuts nothing, so a hard link takes it.
  Run("echo more >> linked.txt");
  EXPECT_EQ(dir_.Read("elsewhere/kept.txt"), "keptmore\r\n");
}

}  // namespace
}  // namespace dov
