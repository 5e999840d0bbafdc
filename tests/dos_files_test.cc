/*
 * Runs DosFiles on a real temporary folder and compares the bytes left on disk, the lines read
 * back and the DOS error numbers raised. Calls pass from DosFiles through a Drive and a layer that
 * can inject host faults down to the disk, so the same fixture serves plain reads and writes, full
 * disks and refused access. One DosFiles holds one open file at a time, so the tests open, use and
 * close in turn. Files are prepared and inspected directly through the temporary folder, past the
 * code under test. Many tests also count the open handles, since a failed call must not leave one
 * behind.
 */
#include "platform/dos/dos_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/real_file_system.h"
#include "support/child_process.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace dov {
namespace {

namespace fs = std::filesystem;
using testing::ErrorNumberOf;
using testing::Fail;
using testing::Fault;
using testing::FaultyFileSystem;
using testing::FsOp;
using testing::RunAsNobody;
using testing::Shorten;
using testing::TempDir;

// Byte r of the open file, counted from 1.
std::uint8_t ReadByte(DosFiles& files, std::int64_t r) {
  // Starts at zero, so a read past the end that stores nothing gives 0 rather than a stray value.
  char byte = 0;
  files.ReadBytes(r, &byte, 1);
  // Where char is signed, a byte from 128 up would be negative and would not match the expected
  // unsigned value without this cast.
  return static_cast<std::uint8_t>(byte);
}

class DosFilesTest : public ::testing::Test {
 protected:
  // Writes the bytes to a scratch file and reads it back line by line. AtEnd is asked before each
  // ReadLine, so an empty file, or one that starts with a 26, gives an empty list instead of a
  // read past the end.
  std::vector<std::string> ReadAll(const std::string& bytes) {
    dir_.Write("lines.txt", bytes);
    files_.OpenInput("lines.txt");
    std::vector<std::string> lines;
    while (!files_.AtEnd()) lines.push_back(files_.ReadLine());
    files_.Close();
    return lines;
  }
  fs::path Host(const std::string& rel) const { return dir_.path() / rel; }

  // The order of these members matters: each one below is built on the one above it, and they are
  // destroyed in reverse, so files_ goes before the drive, the fault layer and the folder it works
  // on.
  TempDir dir_;
  RealFileSystem disk_{dir_.path()};
  FaultyFileSystem faults_{disk_};
  Drive drive_{faults_};
  DosFiles files_{drive_};
};

struct ReadCase {
  std::string bytes;
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument lookup and uses it to show the case's bytes with escapes;
// otherwise it would dump the raw memory of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.bytes); }

class ReadingRules : public DosFilesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadingRules, CutTheFileIntoLines) {
  EXPECT_EQ(ReadAll(GetParam().bytes), GetParam().lines);
}

using L = std::vector<std::string>;
// A CR ends a line and takes one LF after it along. An LF on its own is text, and so is a CR that
// directly follows such an LF: "A\n\rB\r\n" is the single line "A\n\rB". NUL bytes are dropped,
// yet one after the last line end still makes an empty line, because the file was not at its end.
// A 26 ends the file wherever it stands. The NUL case passes its length of 6, as a plain literal
// would stop at the first NUL, and the literal after \x1a is split so that the A is not read as a
// hex digit.
INSTANTIATE_TEST_SUITE_P(
    DosFiles, ReadingRules,
    ::testing::Values(ReadCase{"A\r\nB", L{"A", "B"}}, ReadCase{"A\rB", L{"A", "B"}},
                      ReadCase{"A\nB", L{"A\nB"}}, ReadCase{"A\n\rB\r\n", L{"A\n\rB"}},
                      ReadCase{"A\n\n\rB\rC", L{"A\n\n\rB", "C"}},
                      ReadCase{std::string("A\0B\r\n\0", 6), L{"AB", ""}},
                      ReadCase{"A\r\nB\x1a\r\nC\r\n", L{"A", "B"}},
                      ReadCase{"\x1a"
                               "A",
                               L{}},
                      ReadCase{"", L{}}, ReadCase{"A\r\n", L{"A"}}, ReadCase{"A\r", L{"A"}},
                      ReadCase{"A\r\x1a", L{"A"}}, ReadCase{"A\r\n\r\nB", L{"A", "", "B"}},
                      ReadCase{"A\r\n\nB", L{"A", "\nB"}}, ReadCase{"A\r\r", L{"A", ""}},
                      ReadCase{"last line", L{"last line"}},
                      ReadCase{" \t\x80\xff \r\n", L{" \t\x80\xff "}}));

TEST_F(DosFilesTest, ALineOf32766CharactersIsReadAndOneMoreIsError5) {
  // The long lines start six bytes before the end of the first 64 KiB block.
  std::string lead;
  // 6,553 lines of 10 bytes make 65,530, so the long line crosses the block boundary at 65,536
  // after its sixth character. With the long line and "end" that gives 6,555 lines.
  for (int i = 0; i < 6553; ++i) lead += "aaaaaaaa\r\n";
  const std::vector<std::string> lines = ReadAll(lead + std::string(32766, 'x') + "\r\nend");
  ASSERT_EQ(lines.size(), 6555u);
  EXPECT_EQ(lines[6553], std::string(32766, 'x'));
  EXPECT_EQ(lines[6554], "end");

  dir_.Write("long.txt", lead + std::string(32767, 'x') + "\r\n");
  files_.OpenInput("long.txt");
  // Reads up to the long line, so that the error can only come from that line and not from the
  // short ones before it.
  for (int i = 0; i < 6553; ++i) files_.ReadLine();
  EXPECT_EQ(ErrorNumberOf([&] { files_.ReadLine(); }), 5);
  files_.Close();
}

TEST_F(DosFilesTest, ManyLinesAcrossBlocksComeBackWhole) {
  std::string bytes;
  std::vector<std::string> expected;
  // The lines are 10 to 14 bytes long with their ends and come to 268,890 bytes, more than four
  // blocks of 64 KiB, so block boundaries fall at varying places within them.
  for (int i = 0; i < 20000; ++i) {
    expected.push_back("record " + std::to_string(i));
    bytes += expected.back() + "\r\n";
  }
  EXPECT_EQ(ReadAll(bytes), expected);
}

TEST_F(DosFilesTest, OutputReplacesAFileWhole) {
  // The old file is far longer than the 29 bytes written over it, so any part of it that survived
  // would show at the end.
  dir_.Write("dummy.bat", std::string(1000, 'x'));
  files_.OpenOutput("dummy.bat");
  files_.WriteLine("@echo off");
  files_.WriteLine("cd kestrum\\users");
  files_.Close();
  EXPECT_EQ(dir_.Read("dummy.bat"), "@echo off\r\ncd kestrum\\users\r\n");
  EXPECT_EQ(faults_.OpenFiles(), 0);
}

TEST_F(DosFilesTest, OpeningAnotherFileClosesTheFirst) {
  dir_.Write("in.txt", "x\r\n");
  files_.OpenOutput("out.txt");
  files_.WriteLine("written");
  files_.OpenInput("in.txt");
  // Looked at before any call to Close: opening in.txt alone must have finished out.txt.
  EXPECT_EQ(dir_.Read("out.txt"), "written\r\n");
  EXPECT_EQ(files_.ReadLine(), "x");
  files_.Close();
}

TEST_F(DosFilesTest, OpenAppendWithoutWritingCreatesOrKeepsTheFile) {
  files_.OpenAppend("index.dat");
  files_.Close();
  ASSERT_TRUE(dir_.Exists("index.dat"));
  EXPECT_EQ(dir_.Read("index.dat"), "");
  // The 26 must survive here. Opening for append picks the place to write, but the mark is
  // overwritten only once something is written.
  dir_.Write("old.dat", "A\r\n\x1a");
  files_.OpenAppend("old.dat");
  files_.Close();
  EXPECT_EQ(dir_.Read("old.dat"), "A\r\n\x1a");
}

struct AppendCase {
  // The third argument may be left out; an empty recordAfter then means that AppendRecord and
  // WriteLine leave the same bytes.
  AppendCase(std::string b, std::string a, std::string r = "")
      : before(std::move(b)), after(std::move(a)), recordAfter(std::move(r)) {}
  std::string before;
  std::string after;        // once "R" is appended
  std::string recordAfter;  // once the record "R" is appended, where it differs
};

void PrintTo(const AppendCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.before); }

class AppendPosition : public DosFilesTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendPosition, IsTheFirst26AmongTheLast128BytesElseTheEnd) {
  // Both ways to append run on the same starting bytes, which are written afresh in each round
  // because the round before has changed them.
  for (bool record : {true, false}) {
    dir_.Write("index.dat", GetParam().before);
    if (record) {
      files_.AppendRecord("index.dat", "R");
    } else {
      files_.OpenAppend("index.dat");
      files_.WriteLine("R");
      files_.Close();
    }
    const std::string& after =
        record && !GetParam().recordAfter.empty() ? GetParam().recordAfter : GetParam().after;
    EXPECT_EQ(dir_.Read("index.dat"), after) << (record ? "AppendRecord" : "WriteLine");
  }
}

// In "A\r\n\x1axyz12345" the mark is at offset 3. "R\r\n" covers offsets 3 to 5, a new 26 replaces
// the z at 6, and "12345" stays. With only "xy" after the mark the record reaches the end exactly,
// so no new 26 is needed. The search window is exact: a 26 followed by 127 bytes is the first of
// the last 128 and counts, while one followed by 128 bytes is missed. A lone CR already ends a
// line, so "A\r" gets no extra line end before a record.
INSTANTIATE_TEST_SUITE_P(
    DosFiles, AppendPosition,
    ::testing::Values(
        AppendCase{"", "R\r\n"}, AppendCase{"A\r\n", "A\r\nR\r\n"},
        AppendCase{"A\r\n\x1a", "A\r\nR\r\n"}, AppendCase{"A\r\n\x1a\x1a", "A\r\nR\r\n"},
        // bytes after the 26: the record, a new 26, the rest of the old bytes
        AppendCase{"A\r\n\x1axyz12345",
                   "A\r\nR\r\n\x1a"
                   "12345"},
        AppendCase{"A\r\n\x1axy", "A\r\nR\r\n"}, AppendCase{"A\r\n\x1axyz", "A\r\nR\r\n\x1a"},
        // a 26 before the last 128 bytes does not count; a record first ends
        // the last line when it has no line end (a record cut by a kill)
        AppendCase{"\x1a" + std::string(128, 'x'), "\x1a" + std::string(128, 'x') + "R\r\n",
                   "\x1a" + std::string(128, 'x') + "\r\nR\r\n"},
        AppendCase{"A\r\nREADME      cut", "A\r\nREADME      cutR\r\n",
                   "A\r\nREADME      cut\r\nR\r\n"},
        AppendCase{"A\r", "A\rR\r\n"},
        AppendCase{"\x1a" + std::string(127, 'x'), "R\r\n\x1a" + std::string(124, 'x')}));

TEST_F(DosFilesTest, RecordsAppendedOverA26WithBytesAfterItAreAllRead) {
  // The file has 104 bytes with the mark at offset 3. "first" and its line end fill 3 to 9 and the
  // new mark goes to 10; "second" starts there, fills 10 to 17 and puts the mark at 18. If the
  // mark were not renewed, the second record would land after the leftover g bytes.
  dir_.Write("index.dat", "A\r\n\x1a" + std::string(100, 'g'));
  files_.AppendRecord("index.dat", "first");
  files_.AppendRecord("index.dat", "second");
  EXPECT_EQ(ReadAll(dir_.Read("index.dat")), (L{"A", "first", "second"}));
  EXPECT_EQ(dir_.Read("index.dat").size(), 104u) << "the file keeps its length";
}

TEST_F(DosFilesTest, AppendRecordCreatesAMissingFile) {
  files_.AppendRecord("index.dat", "ANNA\\        x   hello");
  EXPECT_EQ(dir_.Read("index.dat"), "ANNA\\        x   hello\r\n");
  EXPECT_EQ(faults_.OpenFiles(), 0);
}

// The disk fills while the record is written: the write fails, or falls
// short after a few bytes have reached the file. The file must be as it was
// afterwards.
struct DiskFullCase {
  // The bytes of the file before the append, which must also be its bytes after the failure.
  std::string before;
  Fault fault;
};

void PrintTo(const DiskFullCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.before) << (c.fault.most ? " short" : " ENOSPC");
}

class AppendDiskFull : public DosFilesTest, public ::testing::WithParamInterface<DiskFullCase> {};

TEST_P(AppendDiskFull, LeavesNoTornRecord) {
  const std::string& before = GetParam().before;
  dir_.Write("index.dat", before);
  faults_.Inject(GetParam().fault);
  // The record is 70 bytes with its line end. In the short case 10 of them get in first, so
  // putting the file back means removing added bytes and also restoring overwritten ones, the 26
  // among them.
  EXPECT_EQ(ErrorNumberOf([&] { files_.AppendRecord("index.dat", std::string(68, 'r')); }), 61);
  EXPECT_EQ(dir_.Read("index.dat"), before);
  // The fault struck exactly once, so the error 61 belongs to the injected failure.
  EXPECT_EQ(faults_.Fired(), 1);
}

std::vector<DiskFullCase> DiskFullCases() {
  std::vector<DiskFullCase> cases;
  // Four starting contents, each with both faults, give eight cases: no mark, a mark at the very
  // end, a mark with old bytes after it, and an empty file.
  for (const std::string& before : {std::string("A\r\n"), std::string("A\r\n\x1a"),
                                    std::string("A\r\n\x1a"
                                                "garbage after the mark"),
                                    std::string()}) {
    cases.push_back({before, Fail(FsOp::kWriteAt, ENOSPC).On("index.dat")});
    cases.push_back({before, Shorten(FsOp::kWriteAt, 10).On("index.dat")});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(DosFiles, AppendDiskFull, ::testing::ValuesIn(DiskFullCases()));

TEST_F(DosFilesTest, DiskFullWhileAppendingLinesPutsTheFileBack) {
  const std::string before = "A\r\n\x1a" + std::string(20, 'g');
  dir_.Write("index.dat", before);
  // The third line falls short.
  faults_.Inject(Shorten(FsOp::kWriteAt, 5).On("index.dat").At(3));
  // Two lines of 16 bytes have already gone over the mark and past the old end when the third
  // fails. All of them are undone, not just the torn one, so an append session takes effect whole
  // or not at all here.
  EXPECT_EQ(ErrorNumberOf([&] {
              files_.OpenAppend("index.dat");
              for (int i = 0; i < 10; ++i) files_.WriteLine("a line of text");
              files_.Close();
            }),
            61);
  // The error left the lambda before its own Close, so the session is ended here before the file
  // is compared.
  files_.Close();
  EXPECT_EQ(dir_.Read("index.dat"), before);
}

TEST_F(DosFilesTest, DiskFullWhileWritingLinesIsError61) {
  // A full disk, a used-up quota and a file grown too large at the host all count as a full disk
  // for DOS.
  for (const int error : {ENOSPC, EDQUOT, EFBIG}) {
    faults_.Clear();
    faults_.Inject(Fail(FsOp::kWriteAt, error).On("big.txt").At(5));
    EXPECT_EQ(ErrorNumberOf([&] {
                files_.OpenOutput("big.txt");
                for (int i = 0; i < 100; ++i) files_.WriteLine("a line of text");
              }),
              61)
        << error;
    files_.Close();
    std::string written;
    // The fifth write fails, so four lines remain. Unlike an append, output has no earlier content
    // to go back to: the old file was given up at the open.
    for (int i = 0; i < 4; ++i) written += "a line of text\r\n";
    EXPECT_EQ(dir_.Read("big.txt"), written) << "the lines before the full disk stay";
  }
}

TEST_F(DosFilesTest, HostFailuresHaveTheirDosNumbers) {
  dir_.Write("folder/inside.txt", "x");
  dir_.Write("file.txt", "x");
  fs::create_symlink("file.txt", Host("link.txt"));
  fs::create_symlink("/etc/passwd", Host("outside.txt"));
  struct Expect {
    const char* what;
    std::function<void()> call;
    int number;
  };
  // Only a missing last name gives 53, and only where the file must exist. A missing folder, a
  // file used as a folder and another drive give 76. Folders and links give 75, even when the link
  // points to a file inside the drive.
  const std::vector<Expect> table = {
      {"read a missing file", [&] { files_.OpenInput("missing.txt"); }, 53},
      {"read in a missing folder", [&] { files_.OpenInput("nosuch\\x.txt"); }, 76},
      {"read through a file", [&] { files_.OpenInput("file.txt\\x.txt"); }, 76},
      {"read a folder", [&] { files_.OpenInput("folder"); }, 75},
      {"read a link", [&] { files_.OpenInput("link.txt"); }, 75},
      {"read a link out of the drive", [&] { files_.OpenInput("outside.txt"); }, 75},
      {"write into a missing folder", [&] { files_.OpenOutput("nosuch\\x.txt"); }, 76},
      {"write a folder", [&] { files_.OpenOutput("folder"); }, 75},
      {"write a link", [&] { files_.OpenOutput("link.txt"); }, 75},
      {"append to a folder", [&] { files_.OpenAppend("folder"); }, 75},
      {"append a record to a folder", [&] { files_.AppendRecord("folder", "x"); }, 75},
      {"append a record in a missing folder", [&] { files_.AppendRecord("no\\x", "x"); }, 76},
      {"bytes of a folder", [&] { files_.OpenRandom("folder"); }, 75},
      {"delete a missing file", [&] { files_.Delete("missing.txt"); }, 53},
      {"delete in a missing folder", [&] { files_.Delete("nosuch\\x.txt"); }, 76},
      {"delete a folder", [&] { files_.Delete("folder"); }, 75},
      {"read on another drive", [&] { files_.OpenInput("D:\\file.txt"); }, 76},
  };
  for (const Expect& e : table) {
    EXPECT_EQ(ErrorNumberOf(e.call), e.number) << e.what;
    EXPECT_EQ(faults_.OpenFiles(), 0) << e.what;
  }
  // link.txt points to this file, so its content also shows that the refused write did not go
  // through the link.
  EXPECT_EQ(dir_.Read("file.txt"), "x");
  EXPECT_TRUE(fs::is_directory(Host("folder")));
}

// An error names its file by its full DOS path: the folder current when the
// name was given, in short names, and the name as given, in capitals.
TEST_F(DosFilesTest, AnErrorNamesItsFile) {
  // One character over the line limit, so that ReadLine fails while the file stays open and the
  // error has a name to report.
  dir_.Write("Kestrum/Long Folder Name/long.txt", std::string(32767, 'x'));
  dir_.Write("Kestrum/Long Folder Name/file.txt", "x");
  auto fileOf = [](const std::function<void()>& call) -> std::string {
    try {
      call();
    } catch (const DosError& error) {
      return error.fileName();
    }
    // No expected value equals this text, so a call that fails to raise an error also fails its
    // check.
    return "no error";
  };
  EXPECT_EQ(fileOf([&] { files_.OpenInput("index.cfg"); }), "C:\\INDEX.CFG");
  EXPECT_EQ(fileOf([&] { files_.ReadLine(); }), "") << "no file open";
  EXPECT_EQ(fileOf([&] { files_.Delete("\\kestrum\\gone.txt"); }), "C:\\KESTRUM\\GONE.TXT");
  ASSERT_TRUE(drive_.ChangeDir("KESTRUM\\LONGFO~1"));
  const std::string folder = "C:\\KESTRUM\\LONGFO~1\\";
  EXPECT_EQ(fileOf([&] { files_.AppendRecord("nosuch\\index.dat", "x"); }),
            folder + "NOSUCH\\INDEX.DAT");
  files_.OpenInput("long.txt");
  drive_.ChangeToRoot();  // the folder is the one of the open
  EXPECT_EQ(fileOf([&] { files_.ReadLine(); }), folder + "LONG.TXT");
  // The file is open for input, so the write is refused, but the error still names it. The failed
  // ReadLine before has not closed it.
  EXPECT_EQ(fileOf([&] { files_.WriteLine("x"); }), folder + "LONG.TXT") << "bad file mode";
  files_.Close();
  EXPECT_EQ(fileOf([&] { files_.WriteLine("x"); }), "") << "no file open";
}

TEST_F(DosFilesTest, TooManyOpenFilesIsError67) {
  dir_.Write("file.txt", "x");
  // EMFILE is the limit of the process and ENFILE that of the whole system; DOS has one number for
  // both.
  for (const int error : {EMFILE, ENFILE}) {
    faults_.Clear();
    faults_.Inject(Fail(FsOp::kOpen, error));
    EXPECT_EQ(ErrorNumberOf([&] { files_.OpenInput("file.txt"); }), 67) << error;
    EXPECT_EQ(faults_.OpenFiles(), 0);
  }
}

// As user 65534, for whom permission bits hold.
class RefusedAccess : public DosFilesTest {
 protected:
  void SetUp() override {
    dir_.Write("readonly.dat", "A\r\n");
    dir_.Write("writeonly.dat", "A\r\n");
    dir_.Write("locked/inside.txt", "x");
    // Comes before the modes below, so that those are the ones in force when the calls run. Root
    // would pass over permission bits, which is why the calls run as another user.
    testing::OpenToEveryone(dir_.path());
    fs::permissions(Host("readonly.dat"), fs::perms(0444));
    fs::permissions(Host("writeonly.dat"), fs::perms(0222));
    // The folder can be listed and entered but not changed, so creating or deleting a name in it
    // is refused whatever the mode of the file itself.
    fs::permissions(Host("locked"), fs::perms(0555));
  }
  void ExpectAsNobody(const char* what, const std::function<void()>& call, int number) {
    const std::optional<int> result = RunAsNobody([&] { return ErrorNumberOf(call); });
    // The skip returns from this helper only; the calling test goes on with its next line.
    if (!result) GTEST_SKIP() << "cannot become user 65534";
    EXPECT_EQ(*result, number) << what;
  }
};

TEST_F(RefusedAccess, AccessIsError75AndReadOnlyFilesAreStillRead) {
  ExpectAsNobody(
      "output over a read-only file", [&] { files_.OpenOutput("readonly.dat"); }, 75);
  ExpectAsNobody(
      "append to a read-only file", [&] { files_.OpenAppend("readonly.dat"); }, 75);
  ExpectAsNobody(
      "record to a read-only file", [&] { files_.AppendRecord("readonly.dat", "R"); }, 75);
  ExpectAsNobody(
      "read a write-only file", [&] { files_.OpenInput("writeonly.dat"); }, 75);
  // Appending needs read access too, because the last bytes of the file are searched for a 26.
  ExpectAsNobody(
      "append to a write-only file", [&] { files_.OpenAppend("writeonly.dat"); }, 75);
  ExpectAsNobody(
      "delete in a read-only folder", [&] { files_.Delete("locked\\inside.txt"); }, 75);
  ExpectAsNobody(
      "create in a read-only folder", [&] { files_.OpenOutput("locked\\new.txt"); }, 75);
  ExpectAsNobody(
      "bytes of a read-only file",
      [&] {
        files_.OpenRandom("readonly.dat");
        // A wrong length or byte is turned into error 99, since the result comes back as a number
        // alone. The expected 0 means that no error was raised: a read-only file can be opened by
        // position as long as it is just read.
        if (files_.Length() != 3 || ReadByte(files_, 1) != 'A') Raise(99);
        files_.Close();
      },
      0);
  EXPECT_EQ(dir_.Read("readonly.dat"), "A\r\n");
  EXPECT_TRUE(dir_.Exists("locked/inside.txt"));
}

TEST_F(DosFilesTest, BytesByPositionAreTheFilesBytes) {
  std::string bytes;
  // The pattern repeats every 251 bytes, which does not divide 65,536, so a byte taken from the
  // wrong block shows. Position 65,537 must give 65536 * 7 % 251 = 175, while the first byte of
  // the file is 0.
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7 % 251));
  dir_.Write("sdir.txt", bytes);
  files_.OpenRandom("sdir.txt");
  ASSERT_EQ(files_.Length(), 200000);
  // The positions lie on both sides of the first block boundary, at the end of the second block
  // and at the end of the file, then go back to 3, so that a block read earlier has to be found
  // again.
  for (std::int64_t r : {1, 2, 65536, 65537, 131072, 199999, 200000, 3, 100000})
    EXPECT_EQ(ReadByte(files_, r), static_cast<std::uint8_t>(bytes[r - 1])) << r;
  EXPECT_EQ(ReadByte(files_, 200001), 0) << "past the end";
  // Positions count from 1, so 0 is an illegal argument, unlike a position past the end, which
  // reads as 0.
  EXPECT_EQ(ErrorNumberOf([&] { ReadByte(files_, 0); }), 5);
  files_.Close();
}

TEST_F(DosFilesTest, OpenRandomCreatesAMissingFileEmpty) {
  files_.OpenRandom("sdir.txt");
  // A missing file gives length 0 and no error 53, so a caller cannot tell it from an empty one.
  EXPECT_EQ(files_.Length(), 0);
  files_.Close();
  ASSERT_TRUE(dir_.Exists("sdir.txt"));
  files_.Delete("sdir.txt");
  EXPECT_FALSE(dir_.Exists("sdir.txt"));
}

// A file that shares its bytes with another name is never appended to.
TEST_F(DosFilesTest, AFileWithASecondHardLinkIsNeverAppendedTo) {
  TempDir outside;
  outside.Write("kept.dat", "kept\r\n\x1a");
  fs::create_hard_link(outside.path() / "kept.dat", Host("index.dat"));
  const std::vector<std::pair<const char*, std::function<void()>>> appends = {
      {"OpenAppend", [&] { files_.OpenAppend("index.dat"); }},
      {"AppendRecord", [&] { files_.AppendRecord("index.dat", "a record"); }},
  };
  for (const auto& [name, append] : appends) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorNumberOf(append), 75);
    EXPECT_EQ(faults_.OpenFiles(), 0);
  }
  // The bytes are checked under the other name, outside the drive, because a write through
  // index.dat would change them there.
  EXPECT_EQ(outside.Read("kept.dat"), "kept\r\n\x1a");
  // Still two names for one file: the append did not get round the link by replacing index.dat
  // with a copy.
  EXPECT_EQ(fs::hard_link_count(Host("index.dat")), 2u);
}

// A file on a path the drive allows to be a link is read through it, and
// never written through it; any other link stays refused.
TEST_F(DosFilesTest, OnlyAnAllowedLinkIsReadThroughAndNoneIsWritten) {
  TempDir outside;
  outside.Write("settings.cfg", "status\r\n");
  fs::create_symlink(outside.path() / "settings.cfg", Host("index.cfg"));
  fs::create_symlink(outside.path() / "settings.cfg", Host("dummy.bat"));
  // Refused until the drive is told to allow it, which shows that the permission makes the
  // difference below.
  EXPECT_EQ(ErrorNumberOf([&] { files_.OpenInput("index.cfg"); }), 75);
  drive_.AllowLinks({"index.cfg"});
  // Allowed as "index.cfg" and opened in capitals: the match ignores case.
  files_.OpenInput("INDEX.CFG");
  EXPECT_EQ(files_.ReadLine(), "status");
  files_.Close();
  // The permission covers reading index.cfg and nothing else. Writing to it stays an error, and
  // dummy.bat, a link to the same target that was not allowed, cannot even be read.
  for (const auto& write : std::vector<std::function<void()>>{
           [&] { files_.OpenOutput("index.cfg"); },
           [&] { files_.OpenAppend("index.cfg"); },
           [&] { files_.AppendRecord("index.cfg", "x"); },
           [&] { files_.OpenInput("dummy.bat"); },
           [&] { files_.OpenOutput("dummy.bat"); },
       })
    EXPECT_EQ(ErrorNumberOf(write), 75);
  EXPECT_EQ(outside.Read("settings.cfg"), "status\r\n");
}

TEST_F(DosFilesTest, DeleteRemovesALinkNotItsTarget) {
  dir_.Write("target.txt", "kept");
  fs::create_symlink("target.txt", Host("link.txt"));
  // A link is refused by the opens but accepted here, since deleting acts on the name in the
  // folder and does not touch what it points to.
  files_.Delete("LINK.TXT");
  EXPECT_FALSE(dir_.Exists("link.txt"));
  EXPECT_EQ(dir_.Read("target.txt"), "kept");
}

TEST(ErrorFromErrno, MapsHostErrorsToDosNumbers) {
  struct Row {
    int hostErrno;
    bool lastMissing;
    int number;
    const char* device;
  };
  // The flag matters for ENOENT: with the last name missing it is 53, otherwise a folder on the
  // way is missing and it is 76. ENOTDIR is 76 even with the flag set. A read-only file system
  // gives 70, not the 75 of refused permissions, and it names the device, as EIO and ENXIO do.
  for (const Row& r : std::vector<Row>{{ENOENT, true, 53, ""},
                                       {ENOENT, false, 76, ""},
                                       {ENOTDIR, true, 76, ""},
                                       {EACCES, true, 75, ""},
                                       {EPERM, true, 75, ""},
                                       {EISDIR, true, 75, ""},
                                       {EBUSY, true, 70, ""},
                                       {EAGAIN, true, 70, ""},
                                       {EROFS, true, 70, "C:"},
                                       {ENOSPC, true, 61, ""},
                                       {EDQUOT, true, 61, ""},
                                       {EFBIG, true, 61, ""},
                                       {EMFILE, true, 67, ""},
                                       {ENFILE, true, 67, ""},
                                       {EIO, true, 57, "C:"},
                                       {ENXIO, true, 68, "C:"},
                                       {ENOMEM, true, 7, ""}}) {
    const DosError e = ErrorFromErrno(r.hostErrno, r.lastMissing);
    EXPECT_EQ(e.number(), r.number) << r.hostErrno;
    EXPECT_EQ(e.deviceText(), r.device) << r.hostErrno;
  }
}

}  // namespace
}  // namespace dov
