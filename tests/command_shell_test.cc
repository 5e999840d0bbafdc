/*
 * Gives command lines to a DosShell over a real temporary folder and checks what they leave
 * behind: rows on the screen model, files in the folder and the drive's current directory. File
 * calls go from the Drive through a FaultyFileSystem to the RealFileSystem, so a test can make a
 * write fail or look at the order of calls. The shell works on the same drive, screen and key
 * traps that the test reads. Directory and cursor carry over from one line to the next, so the
 * steps within a test depend on their order.
 */
#include "platform/dos/command_shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/pod_array.h"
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
  // The drive starts with one file in its root, a folder anna that holds a file, and an empty
  // index.dat; tests count on these names and sizes.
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
    // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the result is an empty
    // string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // The rows written so far, up to the cursor.
  std::vector<std::string> Written() const {
    // Counts on each message ending with a line end, as the cursor's own row is left out. It holds
    // while nothing has scrolled; after that the cursor stays on row 24 and the first rows are
    // gone.
    std::vector<std::string> rows;
    for (int row = 1; row < screen_.cursor().row; ++row) rows.push_back(Row(row));
    return rows;
  }
  fs::path Host(const std::string& rel) const { return dir_.path() / rel; }

  // The order of these members matters: each is built from ones above it, and destruction runs
  // from the bottom up, so the shell goes before the drive and the drive before its file systems.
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
  // The @ hides the line that turns echo off, and echo off hides the cd after it, so a quiet batch
  // file leaves the screen untouched.
  EXPECT_TRUE(Written().empty()) << Row(1);
  Run("del C:\\dummy.bat");
  EXPECT_FALSE(dir_.Exists("dummy.bat"));
  Run("dir /ogn/s > sdir.txt");
  const std::string listing = dir_.Read("kestrum/users/sdir.txt");
  EXPECT_NE(listing.find(" Directory of C:\\KESTRUM\\USERS\r\n"), std::string::npos);
  EXPECT_NE(listing.find(" Directory of C:\\KESTRUM\\USERS\\ANNA\r\n"), std::string::npos);
  // The listing names its own target with size 0: the file is made before the folder is read, and
  // nothing had been written to it by then.
  EXPECT_NE(listing.find("\r\nSDIR     TXT         0 "), std::string::npos);
  EXPECT_TRUE(Written().empty()) << "the listing went into the file";
  Run("cd\\");
  EXPECT_TRUE(drive_.current().empty());
  EXPECT_FALSE(traps_.suspended());
}

// Echo starts on, so the first line is shown. "@cd users" runs unseen, but the next prompt shows
// its effect; "echo off" is still shown itself, and "cd .." no longer is. Four lines thus give two
// rows.
TEST_F(Shell, EchoOnShowsEachLineAfterThePrompt) {
  dir_.Write("show.bat", "cd kestrum\r\n@cd users\r\necho off\r\ncd ..\r\n");
  Run("SHOW.BAT");
  EXPECT_EQ(Written(), (Rows{"C:\\>cd kestrum", "C:\\KESTRUM\\USERS>echo off"}));
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\KESTRUM");
}

// second.bat exists, yet its name within first.bat is a bad command. The batch file goes on after
// the message: its last line leads to C:\KESTRUM, where a run of second.bat would have led to
// USERS first.
TEST_F(Shell, ABatchFileRunsBuiltInCommandsOnly) {
  dir_.Write("first.bat", "@echo off\r\nsecond\r\ncd kestrum\r\n");
  dir_.Write("second.bat", "@echo off\r\ncd kestrum\\users\r\n");
  Run("first");
  EXPECT_EQ(Written(), (Rows{"Bad command or file name"}));
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\KESTRUM");
}

TEST_F(Shell, ChangesTheSharedDirectory) {
  struct Step {
    const char* line;
    const char* after;
    const char* shown;  // the row written, if any
  };
  // The steps form one chain: each starts in the directory the step before it left, so none can be
  // moved or dropped alone. A refused cd leaves the directory as it was. Six steps write a row,
  // far fewer than the 24 that fit before scrolling, so the check for rowBefore + 1 holds.
  for (const Step& s : std::vector<Step>{
           {"cd kestrum\\users", "C:\\KESTRUM\\USERS", ""},
           {"cd", "C:\\KESTRUM\\USERS", "C:\\KESTRUM\\USERS"},
           {"cd C:", "C:\\KESTRUM\\USERS", "C:\\KESTRUM\\USERS"},
           {"cd..", "C:\\KESTRUM", ""},
           {"CD USERS\\ANNA", "C:\\KESTRUM\\USERS\\ANNA", ""},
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
  // On the host the link leads to a real directory, the root. Following it would take the drive
  // out of its temporary folder.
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
  Run("del C:\\DUMMY.BAT");
  EXPECT_FALSE(dir_.Exists("dummy.bat"));
  // The line before has deleted this file, so the same name now gives the first of the four
  // messages. The two deletions that succeed write nothing.
  Run("del C:\\dummy.bat");
  Run("del anna");
  Run("del");
  Run("del a b");
  EXPECT_EQ(Written(), (Rows{"File not found", "Access denied", "Required parameter missing",
                             "Too many parameters - b"}));
  EXPECT_TRUE(fs::is_directory(Host("kestrum/users/anna")));
}

TEST_F(Shell, RefusesWhatItDoesNotKnow) {
  // The file is there, so the refusals of "tool" and "tool.com" below do not come from a missing
  // file: the shell does not start programs.
  dir_.Write("tool.com", "MZ");
  struct Case {
    const char* line;
    const char* message;
  };
  for (const Case& c :
       {Case{"dir /x", "Invalid switch - /x"}, Case{"dir /ogn/s/x", "Invalid switch - /x"},
        Case{"dir /oq", "Invalid switch - /oq"}, Case{"dir /on", "Invalid switch - /on"},
        Case{"dir /o-n", "Invalid switch - /o-n"}, Case{"dir /b", "Invalid switch - /b"},
        Case{"dir /a", "Invalid switch - /a"},
        Case{"dir kestrum extra", "Too many parameters - extra"},
        Case{"dir nosuch", "File not found"}, Case{"format c:", "Bad command or file name"},
        Case{"tool", "Bad command or file name"}, Case{"tool.com", "Bad command or file name"},
        Case{"echo hello", "Bad command or file name"},
        Case{"rem note", "Bad command or file name"}, Case{"cls", "Bad command or file name"},
        Case{"chdir kestrum", "Bad command or file name"},
        Case{"erase index.cfg", "Bad command or file name"}, Case{"echo >", "Syntax error"},
        Case{"dir >> list.txt", "Syntax error"}}) {
    // Puts the cursor back on row 1, so that Written holds the message of this case alone.
    screen_.ClearScreen();
    Run(c.line);
    EXPECT_EQ(Written(), Rows{c.message}) << c.line;
  }
  // No refused line had an effect: chdir did not move, erase did not delete, and >> was refused
  // before its target was made.
  EXPECT_TRUE(drive_.current().empty());
  EXPECT_TRUE(dir_.Exists("index.cfg"));
  EXPECT_FALSE(dir_.Exists("list.txt"));
}

TEST_F(Shell, ListsToTheScreenWithoutRedirection) {
  // The switch follows the path without a blank and must still be split from it.
  Run("dir kestrum\\users/ogn");
  EXPECT_EQ(Row(4), " Directory of C:\\KESTRUM\\USERS");
  // Compares the first 23 characters; the rest of the row is added from the row itself, since it
  // is not the same on each run. A row shorter than 23 characters would make substr throw.
  EXPECT_EQ(Row(8), "ANNA         <DIR>     " + Row(8).substr(23));
  EXPECT_EQ(Row(9).substr(0, 22), "INDEX    DAT         0");
  screen_.ClearScreen();
  Run("dir");
  EXPECT_EQ(Row(2), " Volume in drive C has no label");
  EXPECT_EQ(Row(4), " Directory of C:\\");
}

TEST_F(Shell, RedirectionMakesTheTargetFirst) {
  ASSERT_TRUE(drive_.ChangeDir("kestrum\\users"));
  Run("dir>list.txt");
  EXPECT_NE(dir_.Read("kestrum/users/list.txt").find("\r\nLIST     TXT         0 "),
            std::string::npos);
  // Much longer than the new listing, so a target written over but not cut would still end in x.
  dir_.Write("kestrum/users/out.txt", std::string(100000, 'x'));
  Run("dir > out.txt");
  const std::string replaced = dir_.Read("kestrum/users/out.txt");
  EXPECT_EQ(replaced.rfind("\r\n Volume in drive C has no label\r\n", 0), 0u);
  EXPECT_EQ(replaced.find('x'), std::string::npos) << "the old bytes stayed";
  Run("dir > nosuch\\out.txt");
  Run("dir > anna");
  // The listings before went into files, so the screen holds just these two refusals: a folder
  // that does not exist, which is not made either, and a target that is itself a folder.
  EXPECT_EQ(Written(), (Rows{"File creation error", "File creation error"}));
  EXPECT_FALSE(dir_.Exists("kestrum/users/nosuch"));
}

TEST_F(Shell, ALineOfMoreThan124CharactersIsError5) {
  // The limit counts the whole line: "cd " and 121 characters make 124, which passes, and one more
  // makes 125. The first line still names no directory, but that is a message on the screen, not
  // an error raised.
  EXPECT_EQ(ErrorNumberOf([&] { Run("cd " + std::string(121, 'x')); }), 0);
  EXPECT_EQ(ErrorNumberOf([&] { Run("cd " + std::string(122, 'x')); }), 5);
  EXPECT_FALSE(traps_.suspended());
}

// Passes every call on, and tells on each folder opened.
class WatchingFileSystem : public FileSystem {
 public:
  // Keeps a reference, so the inner file system must outlive this one.
  explicit WatchingFileSystem(FileSystem& inner) : inner_(inner) {}
  int OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) override {
    return inner_.OpenFile(path, flags, file);
  }
  int OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) override {
    // Called before the folder is opened, on the thread that opens it, so the callback must stand
    // calls from several threads at once.
    if (onFolder) onFolder();
    return inner_.OpenFolder(path, folder);
  }
  int Stat(const HostPath& path, HostStat& stat) override { return inner_.Stat(path, stat); }
  int Remove(const HostPath& path) override { return inner_.Remove(path); }
  int FreeBytes(std::int64_t& bytes) override { return inner_.FreeBytes(bytes); }
  // Set it before a command starts: the walk's threads read it without a lock.
  std::function<void()> onFolder;

 private:
  FileSystem& inner_;
};

TEST_F(Shell, TheTrapsAreSuspendedWhileACommandRuns) {
  dir_.Write("many/a/f", "");
  dir_.Write("many/b/f", "");
  // This test has its own drive and shell around the watching file system but shares the fixture's
  // traps, which are what it looks at.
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
  // The folder many and its two subfolders make at least three. Without this check the comparison
  // below would also pass with 0 and 0, had no folder been opened.
  EXPECT_GE(folders.load(), 3);
  EXPECT_EQ(suspended.load(), folders.load()) << "a folder was read while the traps were on";
  EXPECT_FALSE(traps_.suspended());
  EXPECT_NE(dir_.Read("list.txt").find("Total files listed:"), std::string::npos);
}

// As it is made or held until the command is done, the same way.
TEST_F(Shell, AFailingListingIsAMessage) {
  for (const bool holding : {false, true}) {
    SCOPED_TRACE(holding ? "held" : "as it is made");
    screen_.ClearScreen();
    PodArray<char> held;
    shell_.HoldOutput(holding ? &held : nullptr);
    // The leading backslash starts from the root, so the second pass succeeds too, although the
    // first one left the drive in this folder.
    ASSERT_TRUE(drive_.ChangeDir("\\kestrum\\users"));
    faults_.Inject(testing::Fail(FsOp::kWriteAt, ENOSPC).On("sdir.txt"));
    // The full disk does not leave Run as an error: it becomes a message on the screen and stays
    // in OutputError as number 61.
    EXPECT_EQ(ErrorNumberOf([&] { Run("dir /s > sdir.txt"); }), 0);
    EXPECT_EQ(Written(), (Rows{"Insufficient disk space"}));
    EXPECT_EQ(dir_.Read("kestrum/users/sdir.txt"), "");
    EXPECT_FALSE(traps_.suspended());
    ASSERT_TRUE(shell_.OutputError().has_value());
    EXPECT_EQ(shell_.OutputError()->number(), 61);
    faults_.Clear();
    // The same line with the fault removed must succeed and clear the error kept from the run
    // before.
    Run("dir /s > sdir.txt");
    EXPECT_FALSE(shell_.OutputError().has_value()) << "kept from the command before";
    // Takes the pointer back before held, which is local to this pass, is destroyed.
    shell_.HoldOutput(nullptr);
  }
}

// A held output is written only once the listing has read every folder: in
// one write (it is less than 1 MiB) before the free space is read, and the
// free-space line after it; it stays in memory as the file has it. One that
// is not held (a redirection of the interpreter's own) goes into the file as
// it is made.
TEST_F(Shell, AHeldListingIsWrittenAfterTheWalk) {
  // More than 256 KiB of lines, and a folder listed after them.
  for (int i = 0; i < 6600; ++i) dir_.Write("kestrum/users/many/f" + std::to_string(i), "");
  dir_.Write("kestrum/users/zz/last.txt", "last");
  ASSERT_TRUE(drive_.ChangeDir("kestrum\\users"));
  for (const int threads : {1, 4}) {
    for (const bool holding : {false, true}) {
      SCOPED_TRACE(std::to_string(threads) + (holding ? " threads, held" : " threads"));
      shell_.SetListingThreads(threads);
      PodArray<char> held;
      // Shows whether the shell touched the array: a held run must replace these 9 bytes with the
      // listing, a run without holding must leave them.
      held.append("old bytes", 9);
      shell_.HoldOutput(holding ? &held : nullptr);
      faults_.Record(true);
      Run("dir /ogn/s > sdir.txt");
      faults_.Record(false);
      shell_.HoldOutput(nullptr);
      const std::vector<FaultyFileSystem::Call> calls = faults_.Recorded();
      std::size_t lastRead = 0;
      // Starts past the last call, so a run without any write would pass the order check for a
      // held listing; the count of writes catches that.
      std::size_t firstWrite = calls.size();
      int writes = 0;
      for (std::size_t i = 0; i < calls.size(); ++i) {
        const FsOp op = calls[i].op;
        // These three kinds of call count as reading folders; after the loop lastRead is the place
        // of the last of them.
        if (op == FsOp::kOpenFolder || op == FsOp::kNextName || op == FsOp::kStatEntry)
          lastRead = i;
        if (op == FsOp::kWriteAt && calls[i].name == "sdir.txt") {
          firstWrite = std::min(firstWrite, i);
          ++writes;
        }
      }
      const std::string listing = dir_.Read("kestrum/users/sdir.txt");
      ASSERT_GT(listing.size(), 256u * 1024);
      EXPECT_NE(listing.find(" Directory of C:\\KESTRUM\\USERS\\ZZ\r\n"), std::string::npos);
      if (holding) {
        EXPECT_GT(firstWrite, lastRead) << "written while the folders were read";
        EXPECT_EQ(writes, 2);
        EXPECT_EQ(std::string_view(held.data(), held.size()), listing);
      } else {
        EXPECT_GT(writes, 1);
        EXPECT_EQ(std::string_view(held.data(), held.size()), "old bytes");
        // The order is checked for one thread alone, since with four the folders may be read ahead
        // of the writing.
        if (threads == 1) {
          EXPECT_LT(firstWrite, lastRead) << "a plain redirection waited";
        }
      }
    }
  }
}

// The target of > must be a plain file of its own: a pipe (never waited on
// for a reader) and a second hard link (never cut) are refused like a
// folder, and the refusal is kept as the line's output error.
TEST_F(Shell, RedirectionRefusesWhatIsNoPlainFileOfItsOwn) {
  // Nothing reads from this pipe, so a plain open for writing would wait for ever and the test
  // would hang instead of failing.
  ASSERT_EQ(mkfifo(Host("pipe").c_str(), 0600), 0);
  dir_.Write("elsewhere/kept.txt", "kept");
  // Both names share one file, so cutting linked.txt would empty kept.txt as well; the check after
  // the loop reads it through the other name.
  fs::create_hard_link(Host("elsewhere/kept.txt"), Host("linked.txt"));
  for (const char* line : {"dir > pipe", "dir > linked.txt"}) {
    SCOPED_TRACE(line);
    screen_.ClearScreen();
    Run(line);
    EXPECT_EQ(Written(), (Rows{"File creation error"}));
    ASSERT_TRUE(shell_.OutputError().has_value());
    EXPECT_EQ(shell_.OutputError()->number(), 75);
  }
  EXPECT_EQ(dir_.Read("elsewhere/kept.txt"), "kept");
  EXPECT_TRUE(fs::is_fifo(Host("pipe")));
}

}  // namespace
}  // namespace dov
