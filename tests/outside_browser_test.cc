// The modes outside the browser: the check of index.dat, compaction (its
// refusals, its failures, and a property: for any records and any entries
// the merged descriptions after it are those before), and the export of a
// drive against what the browser shows of the same drive.
#include "app/outside_browser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "index/description_export.h"
#include "index/description_file.h"
#include "index/entry_table.h"
#include "platform/dos/drive.h"
#include "platform/dos/short_names.h"
#include "platform/host/real_file_system.h"
#include "platform/host/signal_removal.h"
#include "platform/pc/cp437.h"
#include "support/child_process.h"
#include "support/deep_chains.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

struct Answer {
  int status = -1;
  std::string out;
  std::string err;
};

class StringOutput : public ModeOutput {
 public:
  void Out(std::string_view bytes) override { out.append(bytes); }
  void Err(std::string_view line) override { err.append(line); }
  std::string out;
  std::string err;
};

Answer RunMode(OutsideMode mode, FileSystem& disk) {
  StringOutput output;
  Answer a;
  a.status = RunOutsideBrowser(mode, disk, output);
  a.out = output.out;
  a.err = output.err;
  return a;
}

Answer RunMode(OutsideMode mode, const TempDir& drive) {
  RealFileSystem disk(drive.path());
  return RunMode(mode, disk);
}

// A record as the description editor writes it: the key, its 13th
// character, three blanks and the 52-character field.
std::string Record(std::string_view shown13, std::string_view description) {
  std::string r(shown13.substr(0, 13));
  r.resize(13, ' ');
  r += "   ";
  std::string field(description.substr(0, 52));
  field.resize(52, ' ');
  return r + field + "\r\n";
}

void MakeDrive(const TempDir& drive, const std::string& indexDat) {
  drive.Write("index.cfg", "kestrum\\users\r\nStatus\r\n");
  drive.Write("kestrum/users/anna/notes.txt", "n");
  drive.Write("kestrum/users/bram/notes.txt", "nn");
  drive.Write("kestrum/users/index.dat", indexDat);
}

std::string Line(const std::string& out, const std::string& label) {
  const std::size_t at = out.find(label + ": ");
  if (at == std::string::npos) return "(no " + label + ")";
  const std::size_t from = at + label.size() + 2;
  return out.substr(from, out.find('\n', from) - from);
}

// No file but those the drive was given: no temporary file stays behind.
std::vector<std::string> Files(const TempDir& drive) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(drive.path()))
    if (!e.is_directory()) files.push_back(fs::relative(e.path(), drive.path()).string());
  std::sort(files.begin(), files.end());
  return files;
}
const std::vector<std::string> kDriveFiles = {"index.cfg", "kestrum/users/anna/notes.txt",
                                              "kestrum/users/bram/notes.txt",
                                              "kestrum/users/index.dat"};

// ---------------------------------------------------------------- check

struct CheckCase {
  const char* name;
  std::string bytes;
  int status;
  std::map<std::string, std::string> lines;
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckOf : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckOf, ReportsHowTheFileReads) {
  TempDir drive;
  MakeDrive(drive, GetParam().bytes);
  const Answer a = RunMode(OutsideMode::kCheck, drive);
  EXPECT_EQ(a.status, GetParam().status) << a.out << a.err;
  for (const auto& [label, value] : GetParam().lines) EXPECT_EQ(Line(a.out, label), value) << label;
  EXPECT_EQ(a.err.empty(), GetParam().status == 0) << a.err;
  if (!a.err.empty()) {
    EXPECT_EQ(a.err.find('\n'), a.err.size() - 1) << "one line: " << a.err;
    EXPECT_EQ(a.err.rfind("dovralin: C:\\KESTRUM\\USERS\\INDEX.DAT is not read whole: ", 0), 0u);
  }
  EXPECT_EQ(drive.Read("kestrum/users/index.dat"), GetParam().bytes) << "the check wrote";
  EXPECT_EQ(Files(drive), kDriveFiles);
}

const std::string kAnna = Record("NOTES    TXT ", "Anna's notes");
const std::string kOld = Record("ANNA\\", "old text");
const std::string kNew = Record("ANNA\\", "new text");
const std::string kAway = Record("GONE     TXT ", "a folder that is away");

INSTANTIATE_TEST_SUITE_P(
    OutsideBrowser, CheckOf,
    ::testing::Values(
        CheckCase{"Whole",
                  kOld + kAnna + kNew + kAway,
                  0,
                  {{"records", "4"},
                   {"bytes", "280"},
                   {"whole 70-byte records", "4"},
                   {"lines of other lengths", "0"},
                   {"torn tail", "0 bytes after the last line end"},
                   {"NUL bytes dropped", "0"},
                   {"end mark", "none"},
                   {"superseded records", "1"},
                   {"records matching no entry", "1"},
                   {"read whole", "yes"}}},
        CheckCase{"ShortLinesAndBareCrAreWhole",
                  kAnna + "ANNA\\\rX\r\n",
                  0,
                  {{"records", "3"},
                   {"whole 70-byte records", "1"},
                   {"lines of other lengths", "2"},
                   {"read whole", "yes"}}},
        CheckCase{"Torn",
                  kAnna + kNew.substr(0, 30),
                  1,
                  {{"records", "2"},
                   {"whole 70-byte records", "1"},
                   {"lines of other lengths", "1"},
                   {"torn tail", "30 bytes after the last line end"},
                   {"read whole", "no"}}},
        CheckCase{"ALfAloneEndsNoLine",
                  kAnna + "ZZZ\n",
                  1,
                  {{"records", "2"},
                   {"torn tail", "4 bytes after the last line end"},
                   {"read whole", "no"}}},
        CheckCase{"ANulAfterTheLastLineEndIsNoTornTail",
                  kAnna + std::string("ZZZ\r\0", 5),
                  1,
                  {{"NUL bytes dropped", "1"},
                   {"torn tail", "0 bytes after the last line end"},
                   {"read whole", "no"}}},
        CheckCase{"Nuls",
                  kAnna + std::string("AB\0C\0\r\n", 7),
                  1,
                  {{"records", "2"},
                   {"NUL bytes dropped", "2"},
                   {"torn tail", "0 bytes after the last line end"},
                   {"read whole", "no"}}},
        CheckCase{"CtrlZEndsItEarly",
                  kAnna + "\x1a" + kNew,
                  1,
                  {{"records", "1"},
                   {"end mark", "a Ctrl-Z at byte 71 ends the file; 70 bytes after it never read"},
                   {"read whole", "no"}}},
        CheckCase{"CtrlZAsTheLastByte",
                  kAnna + "\x1a",
                  0,
                  {{"records", "1"},
                   {"end mark", "a Ctrl-Z at byte 71 ends the file; 0 bytes after it never read"},
                   {"read whole", "yes"}}},
        CheckCase{"CtrlZInsideALine",
                  kAnna + "ABC\x1a"
                          "DEF\r\n",
                  1,
                  {{"records", "2"},
                   {"torn tail", "3 bytes after the last line end"},
                   {"read whole", "no"}}},
        CheckCase{"Empty", "", 0, {{"records", "0"}, {"bytes", "0"}, {"read whole", "yes"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- compaction

TEST(OutsideBrowser, CompactionKeepsTheLastRecordOfEveryKeyInTheirOrder) {
  TempDir drive;
  MakeDrive(drive, kOld + kAnna + kNew + kAway);
  const Answer a = RunMode(OutsideMode::kCompact, drive);
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.err, "");
  EXPECT_EQ(a.out,
            "C:\\KESTRUM\\USERS\\INDEX.DAT: kept 3 of 4 records, the last of every key; 70 bytes "
            "saved (280 before, 210 after)\n");
  EXPECT_EQ(drive.Read("kestrum/users/index.dat"), kAnna + kNew + kAway);
  EXPECT_EQ(Files(drive), kDriveFiles);

  const Answer again = RunMode(OutsideMode::kCompact, drive);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "C:\\KESTRUM\\USERS\\INDEX.DAT: nothing to compact; 3 records, 210 bytes\n");
}

TEST(OutsideBrowser, CompactionRefusesATornTailOrASecondLinkAndChangesNothing) {
  TempDir drive;
  const std::string torn = kOld + kNew + "ANNA\\  half";
  MakeDrive(drive, torn);
  const Answer a = RunMode(OutsideMode::kCompact, drive);
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.out, "");
  EXPECT_EQ(
      a.err,
      "dovralin: C:\\KESTRUM\\USERS\\INDEX.DAT ends in a torn record (11 bytes after the last "
      "line end); it is left as it is\n");
  EXPECT_EQ(drive.Read("kestrum/users/index.dat"), torn);

  const std::string whole = kOld + kNew;
  drive.Write("kestrum/users/index.dat", whole);
  fs::create_hard_link(drive.path() / "kestrum/users/index.dat", drive.path() / "other.dat");
  const Answer linked = RunMode(OutsideMode::kCompact, drive);
  EXPECT_EQ(linked.status, 1);
  EXPECT_EQ(linked.err,
            "dovralin: error 75: Path/File access error (C:\\KESTRUM\\USERS\\INDEX.DAT)\n");
  EXPECT_EQ(drive.Read("kestrum/users/index.dat"), whole);
  EXPECT_EQ(drive.Read("other.dat"), whole);
}

// Any failure on the way leaves the old file byte for byte and no new file.
TEST(OutsideBrowser, AFailedCompactionLeavesTheOldFile) {
  using testing::Fail;
  using testing::FsOp;
  using testing::Shorten;
  const std::string old = kOld + kAnna + kNew;
  const std::vector<std::pair<const char*, testing::Fault>> faults = {
      {"open of the new file", Fail(FsOp::kOpen, ENOSPC).On(".index.dat.compacting")},
      {"a full disk", Fail(FsOp::kWriteAt, ENOSPC).On(".index.dat.compacting")},
      {"a short write, then a full disk", Shorten(FsOp::kWriteAt, 10).On(".index.dat.compacting")},
      {"the flush", Fail(FsOp::kSync, EIO).On(".index.dat.compacting")},
      {"the rename", Fail(FsOp::kRename, EXDEV)},
      {"the change of owner", Fail(FsOp::kSetOwner, EPERM).On(".index.dat.compacting")},
      {"the change of permissions", Fail(FsOp::kSetMode, EPERM).On(".index.dat.compacting")},
      {"a read of the old file", Fail(FsOp::kRead, EIO).On("index.dat")},
  };
  for (const auto& [what, fault] : faults) {
    TempDir drive;
    MakeDrive(drive, old);
    RealFileSystem disk(drive.path());
    testing::FaultyFileSystem faulty(disk);
    faulty.Inject(fault);
    if (std::string(what) == "a short write, then a full disk")
      faulty.Inject(Fail(FsOp::kWriteAt, ENOSPC).On(".index.dat.compacting").At(2));
    const Answer a = RunMode(OutsideMode::kCompact, faulty);
    EXPECT_EQ(a.status, 1) << what;
    EXPECT_EQ(a.err.rfind("dovralin: error ", 0), 0u) << what << ": " << a.err;
    EXPECT_NE(a.err.find("(C:\\KESTRUM\\USERS\\"), std::string::npos) << what << ": " << a.err;
    EXPECT_EQ(drive.Read("kestrum/users/index.dat"), old) << what;
    EXPECT_EQ(Files(drive), kDriveFiles) << what;
  }
}

// A new file left by a compaction that was cut short does not stop the
// next, which removes it; a file of that name that no compaction of this
// index.dat wrote is refused and left, and so is index.dat.
TEST(OutsideBrowser, CompactionRemovesOnlyANewFileThatACompactionLeft) {
  struct Case {
    const char* name;
    std::string leftover;
    bool removed;
  };
  const std::string old = kOld + kAnna + kNew + kAway;
  const Case cases[] = {
      {"empty", "", true},
      {"cut short in a record", kAnna + kNew.substr(0, 33), true},
      {"cut short between CR and LF", kAnna + kNew.substr(0, 69), true},
      {"records of the file, in their order", kOld + kNew + kAway, true},
      {"other bytes", "left behind", false},
      {"records out of their order", kNew + kAnna, false},
      {"a record the file does not hold", kAnna + Record("OTHER    TXT ", "x"), false},
      {"a record and more", kAway + "x", false},
  };
  for (const Case& c : cases) {
    TempDir drive;
    MakeDrive(drive, old);
    drive.Write("kestrum/users/.index.dat.compacting", c.leftover);
    const Answer a = RunMode(OutsideMode::kCompact, drive);
    if (c.removed) {
      EXPECT_EQ(a.status, 0) << c.name << ": " << a.err;
      EXPECT_EQ(drive.Read("kestrum/users/index.dat"), kAnna + kNew + kAway) << c.name;
      EXPECT_EQ(Files(drive), kDriveFiles) << c.name;
    } else {
      EXPECT_EQ(a.status, 1) << c.name;
      EXPECT_EQ(a.err,
                "dovralin: error 75: Path/File access error "
                "(C:\\KESTRUM\\USERS\\.INDEX.DAT.COMPACTING)\n")
          << c.name;
      EXPECT_EQ(drive.Read("kestrum/users/index.dat"), old) << c.name;
      EXPECT_EQ(drive.Read("kestrum/users/.index.dat.compacting"), c.leftover) << c.name;
    }
  }
}

// The new file is the old one's in all but its bytes: its permissions, its
// owner and its group.
TEST(OutsideBrowser, CompactionKeepsThePermissionsOwnerAndGroup) {
  struct Case {
    fs::perms perms;
    unsigned owner;
  };
  const bool root = geteuid() == 0;
  for (const Case c : {Case{fs::perms(0600), 1000}, Case{fs::perms(0444), 0},
                       Case{fs::perms(0640), 1000}, Case{fs::perms(0664), 0}}) {
    TempDir drive;
    MakeDrive(drive, kOld + kAnna + kNew);
    const fs::path file = drive.path() / "kestrum/users/index.dat";
    const unsigned owner = root ? c.owner : geteuid();
    const unsigned group = root ? c.owner + 1 : getegid();
    ASSERT_EQ(chown(file.c_str(), owner, group), 0);
    fs::permissions(file, c.perms);
    const Answer a = RunMode(OutsideMode::kCompact, drive);
    EXPECT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(drive.Read("kestrum/users/index.dat"), kAnna + kNew);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, static_cast<unsigned>(c.perms)) << std::oct << st.st_mode;
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
  }
}

// A leftover under the new file's name that is no plain file: the error
// names that leftover, not index.dat.
TEST(OutsideBrowser, ALeftoverThatIsNoFileIsNamedByTheCompactionsError) {
  TempDir drive;
  MakeDrive(drive, kOld + kNew);
  fs::create_directory(drive.path() / "kestrum/users/.index.dat.compacting");
  const Answer a = RunMode(OutsideMode::kCompact, drive);
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.err,
            "dovralin: error 75: Path/File access error "
            "(C:\\KESTRUM\\USERS\\.INDEX.DAT.COMPACTING)\n");
  EXPECT_EQ(drive.Read("kestrum/users/index.dat"), kOld + kNew);
}

// ---------------------------------------------------- the users folder

// A users folder that cannot be entered (no permission to read or search
// it): every mode ends with the error about that folder, named.
TEST(OutsideBrowser, AUsersFolderThatCannotBeEnteredIsNamedByTheError) {
  for (const OutsideMode mode :
       {OutsideMode::kExport, OutsideMode::kCheck, OutsideMode::kCompact}) {
    const std::optional<int> result = testing::RunAsNobody([mode] {
      TempDir drive;
      MakeDrive(drive, kAnna);
      fs::permissions(drive.path() / "kestrum/users", fs::perms::none);
      const Answer a = RunMode(mode, drive);
      fs::permissions(drive.path() / "kestrum/users", fs::perms::owner_all);
      EXPECT_EQ(a.status, 1);
      EXPECT_EQ(a.err, "dovralin: error 75: Path/File access error (C:\\KESTRUM\\USERS)\n");
      return ::testing::Test::HasFailure() ? 1 : 0;
    });
    if (!result) GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(*result, 0) << "mode " << static_cast<int>(mode);
  }
}

// An index.dat that is a folder, met after the listing was written: the
// export and the check end with the error about it and take their listing
// away.
TEST(OutsideBrowser, AModeThatEndsInAnErrorLeavesNoListing) {
  for (const OutsideMode mode : {OutsideMode::kExport, OutsideMode::kCheck}) {
    TempDir drive;
    MakeDrive(drive, "");
    fs::remove(drive.path() / "kestrum/users/index.dat");
    fs::create_directory(drive.path() / "kestrum/users/index.dat");
    const Answer a = RunMode(mode, drive);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.err,
              "dovralin: error 75: Path/File access error (C:\\KESTRUM\\USERS\\INDEX.DAT)\n");
    EXPECT_FALSE(drive.Exists("kestrum/users/sdir.txt")) << "mode " << static_cast<int>(mode);
  }
}

// The disk of a mode that SIGTERM ends while its listing is written, as the
// listing comes to the folder anna.
class SignalInTheListing : public testing::FaultyFileSystem {
 public:
  using FaultyFileSystem::FaultyFileSystem;
  int OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) override {
    if (!path.empty() && path.back() == "anna") raise(SIGTERM);
    return FaultyFileSystem::OpenFolder(path, folder);
  }
};

// The listing a mode is writing goes with a signal that ends it.
TEST(OutsideBrowser, ASignalWhileTheListingIsWrittenTakesItAway) {
  for (const OutsideMode mode : {OutsideMode::kExport, OutsideMode::kCheck}) {
    TempDir drive;
    MakeDrive(drive, "");
    const int sig = testing::SignalEndingChild([&] {
      ArmSignalRemoval();
      RealFileSystem disk(drive.path());
      SignalInTheListing signalling(disk);
      RunMode(mode, signalling);
    });
    EXPECT_EQ(sig, SIGTERM) << "mode " << static_cast<int>(mode);
    EXPECT_EQ(Files(drive), kDriveFiles) << "mode " << static_cast<int>(mode);
  }
}

// Without a users folder the modes work on the start folder, as a run does,
// and say so; the status stays 0.
TEST(OutsideBrowser, WithoutAUsersFolderTheModesSayThatTheyTookTheStartFolder) {
  for (const OutsideMode mode :
       {OutsideMode::kExport, OutsideMode::kCheck, OutsideMode::kCompact}) {
    TempDir drive;
    drive.Write("index.cfg", "kestrum\\users\r\nStatus\r\n");
    drive.Write("kestrum/user/anna/notes.txt", "n");
    drive.Write("index.dat", kAnna);
    const Answer a = RunMode(mode, drive);
    EXPECT_EQ(a.status, 0) << static_cast<int>(mode) << a.err;
    EXPECT_EQ(a.err,
              "dovralin: there is no users folder C:\\KESTRUM\\USERS, so the start folder C:\\ "
              "was indexed and its descriptions are C:\\INDEX.DAT\n");
    EXPECT_FALSE(drive.Exists("sdir.txt"));
  }
}

// ---------------------------------------------------- a read-only share

// The disk as a share mounted read-only shows it: every call that would
// make, change or remove a file fails with EROFS.
class ReadOnlyFileSystem : public FileSystem {
 public:
  explicit ReadOnlyFileSystem(FileSystem& disk) : disk_(disk) {}
  int OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) override {
    if ((flags & (O_ACCMODE | O_CREAT | O_TRUNC)) != O_RDONLY) return EROFS;
    return disk_.OpenFile(path, flags, file);
  }
  int OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) override {
    return disk_.OpenFolder(path, folder);
  }
  int Stat(const HostPath& path, HostStat& stat) override { return disk_.Stat(path, stat); }
  int Remove(const HostPath&) override { return EROFS; }
  int FreeBytes(std::int64_t& bytes) override { return disk_.FreeBytes(bytes); }
  int HoldFolder(const HostPath& path) override { return disk_.HoldFolder(path); }
  int OpenLinkedFile(const HostPath& path, std::unique_ptr<HostFile>& file) override {
    return disk_.OpenLinkedFile(path, file);
  }
  int Rename(const HostPath&, const HostPath&) override { return EROFS; }
  int CanWrite(const HostPath&) override { return EROFS; }

 private:
  FileSystem& disk_;
};

// The export gives a description as it was typed: without the two blanks
// that every record puts before it and without its padding; a blank typed
// first stays.
TEST(OutsideBrowser, TheExportGivesTheDescriptionAsTyped) {
  TempDir drive;
  MakeDrive(drive, Record("NOTES    TXT ", "Anna's notes") + Record("ANNA\\", " indented"));
  const Answer a = RunMode(OutsideMode::kExport, drive);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_NE(a.out.find("\tkestrum/users/anna/notes.txt\tAnna's notes\n"), std::string::npos)
      << a.out;
  EXPECT_NE(a.out.find("\tANNA\\\\\t\t indented\n"), std::string::npos) << a.out;
}

// --export and --check on a read-only share: the listing never reaches the
// share, a missing index.dat reads as empty, and nothing on the disk changes.
TEST(OutsideBrowser, TheExportAndTheCheckWorkOnAReadOnlyShare) {
  for (const bool withIndex : {true, false}) {
    SCOPED_TRACE(withIndex ? "with index.dat" : "without index.dat");
    TempDir drive;
    MakeDrive(drive, kAnna);
    if (!withIndex) fs::remove(drive.path() / "kestrum/users/index.dat");
    RealFileSystem disk(drive.path());
    ReadOnlyFileSystem readOnly(disk);

    const Answer exported = RunMode(OutsideMode::kExport, readOnly);
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(exported.out.find("Anna's notes") != std::string::npos, withIndex) << exported.out;

    const Answer checked = RunMode(OutsideMode::kCheck, readOnly);
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(Line(checked.out, "bytes"), withIndex ? "70" : "0");
    EXPECT_EQ(Line(checked.out, "records"), withIndex ? "1" : "0");
    EXPECT_EQ(Line(checked.out, "records matching no entry"), "0");
    EXPECT_EQ(Line(checked.out, "read whole"), "yes");

    std::vector<std::string> files = kDriveFiles;
    if (!withIndex) files.pop_back();
    EXPECT_EQ(Files(drive), files);
  }
}

// The export of a read-only share is the export of the same share written
// to, but for the listing's own line.
TEST(OutsideBrowser, AReadOnlyExportIsTheExportOfTheSameShare) {
  TempDir drive;
  MakeDrive(drive, kAnna + Record("BRAM\\", "Bram's folder"));
  const Answer written = RunMode(OutsideMode::kExport, drive);
  RealFileSystem disk(drive.path());
  ReadOnlyFileSystem readOnly(disk);
  const Answer read = RunMode(OutsideMode::kExport, readOnly);
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.out, written.out);
}

// ------------------------------------------------- compaction: merge property

class NoSteps : public Steps {
 public:
  NoSteps() : Steps(traps_) {}
  void ProgressStep() override {}

 protected:
  void ServePendingTraps() override {}

 private:
  KeyTraps traps_;
};

// The descriptions that the run's merge gives entries from the index.dat of
// a drive.
std::vector<std::string> Merged(const TempDir& drive, const std::vector<std::string>& texts) {
  RealFileSystem disk(drive.path());
  Drive d(disk);
  EXPECT_TRUE(d.ChangeDir("kestrum\\users"));
  DosFiles files(d);
  EntryTable entries;
  for (std::size_t k = 0; k < texts.size(); ++k)
    entries.entryText.Set(static_cast<std::int64_t>(k + 1), texts[k]);
  entries.entryCount = static_cast<std::int64_t>(texts.size()) + 1;
  DescriptionRecords records;
  NoSteps steps;
  LoadDescriptions(files, records, entries, steps);
  std::vector<std::string> merged;
  for (std::size_t k = 1; k <= texts.size(); ++k)
    merged.emplace_back(entries.description.at(static_cast<std::int64_t>(k)));
  return merged;
}

TEST(OutsideBrowser, ForAnyRecordsAndEntriesTheMergeAfterCompactionIsTheMergeBefore) {
  // Keys that collide: a short text and its blank-padded form, cases, a
  // trailing blank, the same name in two folders.
  const std::vector<std::string> keys = {"NOTES    TXT",
                                         "notes    TXT",
                                         "ANNA\\",
                                         "ANNA\\       ",
                                         "ANNA\\ ",
                                         "AB",
                                         "",
                                         " LEADING",
                                         "NOTES    TX",
                                         std::string("A\nB\n\rC"),
                                         "LONGERNAME12",
                                         "LONGERNAME1"};
  const std::string alphabet = std::string("ab Z\\\t\x01\x82\xdb\n", 10);
  std::mt19937 random(20261224);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  int compacted = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const std::size_t lines = pick(12);
    for (std::size_t i = 0; i < lines; ++i) {
      std::string line = keys[pick(keys.size())];
      if (pick(3) != 0) {
        line.resize(std::max<std::size_t>(line.size(), 12), ' ');
        line += std::string(1 + pick(3), ' ');
        for (std::size_t c = pick(60); c > 0; --c) line += alphabet[pick(alphabet.size())];
      }
      if (pick(10) == 0) line.insert(pick(line.size() + 1), 1, '\0');
      bytes += line;
      const std::size_t end = pick(10);
      bytes += end < 7 ? "\r\n" : end < 9 ? "\r" : "\n\r\r\n";
    }
    if (pick(8) == 0) bytes += "\x1a" + Record("NOTES    TXT ", "after the end mark");
    if (pick(8) == 0) bytes += "TORN";
    std::vector<std::string> entries;
    for (std::size_t e = pick(20); e > 0; --e) {
      std::string text = keys[pick(keys.size())];
      if (pick(2) == 0) text += std::string(pick(4), ' ') + "        25";
      entries.push_back(text);
    }

    TempDir drive;
    MakeDrive(drive, bytes);
    const std::vector<std::string> before = Merged(drive, entries);
    const Answer a = RunMode(OutsideMode::kCompact, drive);
    const std::string after = drive.Read("kestrum/users/index.dat");
    if (a.status != 0) {
      EXPECT_NE(a.err.find("torn record"), std::string::npos) << a.err;
      EXPECT_EQ(after, bytes) << "a refused compaction changed the file";
      continue;
    }
    ++compacted;
    EXPECT_EQ(Merged(drive, entries), before)
        << "round " << round << ", file " << ::testing::PrintToString(bytes);
  }
  EXPECT_GT(compacted, 150);
}

// ---------------------------------------------------------------- export

// What the browser shows of every entry: the 13 characters of its name and
// its description under the highlight bar, entry by entry from the first.
std::vector<std::pair<std::string, std::string>> BrowserShows(const fs::path& driveSource,
                                                              std::int64_t* entryCount) {
  testing::TestPc pc;
  fs::copy(driveSource, pc.root, fs::copy_options::recursive);
  std::map<std::int64_t, std::pair<std::string, std::string>> shown;
  pc.keyboard.beforeIdle = [&] {
    const ViewState& view = pc.program.state().view;
    shown[view.selected] = {pc.Cells(view.highlightRow, 4, 16),
                            pc.Cells(view.highlightRow, 26, 79)};
  };
  pc.keyboard.OnWait({Extended(scan::kUp), Extended(scan::kUp), Extended(scan::kUp)});
  for (int i = 0; i < 60; ++i) pc.keyboard.OnWait(Extended(scan::kDown));
  pc.keyboard.OnWait(Extended(scan::kF10));
  pc.Run();
  *entryCount = pc.program.state().entries.entryCount;
  std::vector<std::pair<std::string, std::string>> rows;
  for (std::int64_t k = 1; k < *entryCount; ++k) rows.push_back(shown[k]);
  return rows;
}

// The glyphs of the screen in UTF-8; a tab and the line-end bytes, which the
// export gives as such (escaped), are themselves.
std::string Utf8Glyphs(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) {
    const bool asIs = c == '\t' || c == '\n' || c == '\r';
    const char32_t u =
        asIs ? static_cast<char32_t>(c) : Cp437ToUnicode(static_cast<std::uint8_t>(c));
    AppendUtf8(out, u);
  }
  return out;
}

std::string TrimEnd(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Undoes the escapes of a tab-separated field.
std::string Unescaped(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out.push_back(field[i]);
      continue;
    }
    const char c = field[++i];
    if (c == 't')
      out.push_back('\t');
    else if (c == 'n')
      out.push_back('\n');
    else if (c == 'r')
      out.push_back('\r');
    else if (c == '\\')
      out.push_back('\\');
    else if (c == 'x') {
      out.push_back(static_cast<char>(std::stoi(std::string(field.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      ADD_FAILURE() << "unknown escape in " << field;
    }
  }
  return out;
}

std::vector<std::vector<std::string>> Rows(const std::string& tsv) {
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while (at < tsv.size()) {
    const std::size_t end = tsv.find('\n', at);
    const std::string line = tsv.substr(at, end - at);
    at = end == std::string::npos ? tsv.size() : end + 1;
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
      fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    rows.push_back(fields);
  }
  return rows;
}

bool ValidUtf8WithoutControls(const std::string& s, bool tabsAllowed) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\n' && !(tabsAllowed && b == '\t')) || b == 0x7f) return false;
      ++i;
      continue;
    }
    const int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (int k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (n == 2 && b == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) return false;  // C1
    i += n;
  }
  return true;
}

// The export of a drive lists exactly the entries that the browser shows
// with a description, in its order, with the same names and descriptions;
// the host paths are those of the files; the output is UTF-8 without a
// raw control byte.
void ExpectExportMatchesTheBrowser(const fs::path& source,
                                   const std::map<std::string, std::string>& hostPathOfName) {
  std::int64_t entryCount = 0;
  const auto shown = BrowserShows(source, &entryCount);
  ASSERT_GT(entryCount, 3);

  TempDir drive;
  fs::copy(source, drive.path(), fs::copy_options::recursive);
  const Answer a = RunMode(OutsideMode::kExport, drive);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.err, "");
  EXPECT_TRUE(ValidUtf8WithoutControls(a.out, true)) << ::testing::PrintToString(a.out);
  const auto rows = Rows(a.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"folder", "name", "path", "description"}));

  // A description as typed: without the two blanks before it and its padding.
  std::vector<std::pair<std::string, std::string>> described;
  for (const auto& [name, description] : shown) {
    std::string typed = TrimEnd(description);
    if (typed.empty()) continue;
    for (int blank = 0; blank < 2 && typed.starts_with(' '); ++blank) typed.erase(0, 1);
    described.emplace_back(Utf8Glyphs(TrimEnd(name)), Utf8Glyphs(typed));
  }
  ASSERT_EQ(rows.size(), described.size() + 1) << a.out;
  for (std::size_t i = 0; i < described.size(); ++i) {
    const auto& row = rows[i + 1];
    ASSERT_EQ(row.size(), 4u) << a.out;
    EXPECT_EQ(Unescaped(row[1]), described[i].first) << "line " << i + 2;
    EXPECT_EQ(Unescaped(row[3]), described[i].second) << "line " << i + 2;
    EXPECT_EQ(Unescaped(row[0]).rfind("C:\\KESTRUM\\USERS\\", 0), 0u) << row[0];
    const std::string key = Unescaped(row[0]) + "|" + Unescaped(row[1]);
    if (const auto it = hostPathOfName.find(key); it != hostPathOfName.end()) {
      EXPECT_EQ(Unescaped(row[2]), it->second) << key;
    }
  }

  const Answer json = RunMode(OutsideMode::kExportJson, drive);
  ASSERT_EQ(json.status, 0);
  EXPECT_TRUE(ValidUtf8WithoutControls(json.out, false));
  EXPECT_EQ(static_cast<std::size_t>(std::count(json.out.begin(), json.out.end(), '\n')),
            described.size());
  EXPECT_EQ(Files(drive).size(), [&] {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(source))
      if (!e.is_directory()) ++n;
    return n;
  }()) << "a temporary file stayed";
}

TEST(OutsideBrowser, TheExportOfTheSampleDriveIsWhatTheBrowserShows) {
  ExpectExportMatchesTheBrowser(
      fs::path(DOVRALIN_SOURCE_DIR) / "examples/drive",
      {{"C:\\KESTRUM\\USERS\\ANNA\\|NOTES    TXT", "kestrum/users/anna/notes.txt"},
       {"C:\\KESTRUM\\USERS\\ANNA\\|ANNA\\", ""}});
}

TEST(OutsideBrowser, TheExportOfHostileNamesIsWhatTheBrowserShows) {
  TempDir source;
  source.Write("index.cfg", "kestrum\\users\r\nStatus\r\n");
  // Host names with a tab, a line end, an escape sequence, a backslash, a
  // byte that is not UTF-8, an accented letter, and one name in two folders.
  const std::vector<std::string> names = {"ann\tx.txt", "line\nbreak.doc", "esc\x1b[31m",
                                          "a\\b.txt",   "bad\xffname.txt", "caf\xc3\xa9.txt",
                                          "s dir.txt"};
  std::string records;
  std::map<std::string, std::string> hostPaths;
  std::vector<std::string> all = names;
  all.push_back("index.dat");
  all.push_back("sdir.txt");  // there while the listing was made
  const std::vector<DosName> shortNames = MakeShortNames(all);
  for (std::size_t i = 0; i < names.size(); ++i) {
    source.Write("kestrum/users/" + names[i], "x");
    std::string shown(shortNames[i].Base());
    shown.resize(9, ' ');
    shown += shortNames[i].Ext();
    records += Record(shown, "note " + std::to_string(i) + " \x03\x82\t\\ end");
    hostPaths["C:\\KESTRUM\\USERS\\|" + TrimEnd(Utf8Glyphs(shown))] = "kestrum/users/" + names[i];
  }
  source.Write("kestrum/users/x\x01y/notes.txt", "n");
  source.Write("kestrum/users/anna/notes.txt", "n");
  records += Record("NOTES    TXT", "shared by two folders");
  source.Write("kestrum/users/index.dat", records);
  ExpectExportMatchesTheBrowser(source.path(), hostPaths);

  // The shared name is listed once per entry, each with its own host path.
  const Answer a = RunMode(OutsideMode::kExport, source);
  EXPECT_NE(a.out.find("\tkestrum/users/anna/notes.txt\tshared by two folders\n"),
            std::string::npos);
  EXPECT_NE(a.out.find("\tkestrum/users/x\\x01y/notes.txt\tshared by two folders\n"),
            std::string::npos)
      << a.out;
}

// A folder that cannot be read, named by a share user to act on the
// operator's terminal: the line on standard error names it escaped, and the
// mode ends as with any folder read in part.
TEST(OutsideBrowser, AnUnreadableFolderIsNamedEscapedOnStandardError) {
  const std::string evil = "evil\x1b]0;PWNED\a\x1b[2Jdir";
  TempDir drive;
  MakeDrive(drive, kAnna);
  drive.Write("kestrum/users/" + evil + "/secret.txt", "s");
  for (const OutsideMode mode : {OutsideMode::kExport, OutsideMode::kCheck}) {
    RealFileSystem disk(drive.path());
    testing::FaultyFileSystem faulty(disk);
    faulty.Inject(testing::Fail(testing::FsOp::kOpenFolder, EACCES).On(evil));
    const Answer a = RunMode(mode, faulty);
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_NE(a.err.find("(kestrum/users/evil\\x1b]0;PWNED\\x07\\x1b[2Jdir): Permission denied\n"),
              std::string::npos)
        << a.err;
    EXPECT_EQ(a.err.find('\x1b'), std::string::npos) << "a raw escape reached standard error";
    EXPECT_EQ(a.err.find('\a'), std::string::npos);
  }
}

// A tree too deep for the listing (its chain's short names 12 characters
// a level): each mode that lists lists every folder above that depth, says
// in one line on standard error how many folders it left out and which
// first (escaped), and ends as it would without them; no temporary file
// stays behind.
TEST(OutsideBrowser, FoldersTooDeepForTheListingAreLeftOutAndNamedOnStandardError) {
  TempDir drive;
  MakeDrive(drive, kAnna + Record("F        TXT ", "in the chain"));
  RealFileSystem disk(drive.path());
  // Short names "A_" and "ZY", then "ABCDEFGH.IJK".
  testing::DeepChains chains(disk, {"kestrum", "users"}, {"a\x1b", "zy"}, "abcdefgh.ijk", 2700);
  const std::string first = chains.HostPathOf(0, 2520);
  const std::string line =
      "dovralin: 2 folders are too deep for the listing (their header lines would pass 32767 "
      "characters) and are left out with everything below them; the first is kestrum/users/"
      "a\\x1b" +
      first.substr(std::string("kestrum/users/a\x1b").size()) + "\n";
  for (const OutsideMode mode : {OutsideMode::kExport, OutsideMode::kCheck}) {
    const Answer a = RunMode(mode, chains);
    EXPECT_EQ(a.status, 0) << a.err.substr(0, 200);
    EXPECT_EQ(a.err, line);
    EXPECT_EQ(Files(drive), kDriveFiles);
    if (mode == OutsideMode::kExport) {
      EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 1 + 2 + 2 * 2519)
          << "the header line, the two notes and the file of every level listed";
    }
  }
}

// In a large export every file line has the host name handed on for it,
// in both formats.
TEST(OutsideBrowser, ALargeExportGivesEveryFileLineItsHostName) {
  EntryTable entries;
  ListedFolders folders(true);
  folders.Start();
  std::int64_t k = 1;
  for (int f = 0; f < 40; ++f) {
    char user[16];
    std::snprintf(user, sizeof user, "USER%03d", f);
    char host[16];
    std::snprintf(host, sizeof host, "user%03d", f);
    folders.Folder({"kestrum", "users", host}, std::string("C:\\KESTRUM\\USERS\\") + user);
    entries.folderStarts.push_back(static_cast<std::uint32_t>(k));
    entries.entryText.Set(k, std::string(user) + "\\");
    entries.description.Set(k++, "  the folder");
    for (int n = 0; n < 150; ++n) {
      char line[32];
      std::snprintf(line, sizeof line, "F%05d   TXT %9d ", f * 1000 + n, n);
      entries.entryText.Set(k, line);
      if (n % 3 != 0) entries.description.Set(k, "  note " + std::to_string(k) + "   ");
      ++k;
      char own[16];
      std::snprintf(own, sizeof own, "f%05d.txt", f * 1000 + n);
      folders.Entry(std::string(line) + "12-25-26   6:00a",
                    n % 2 ? "Long name " + std::to_string(n) + ".txt" : std::string(own));
    }
  }
  entries.entryCount = k;
  for (const ExportFormat format : {ExportFormat::kTabSeparated, ExportFormat::kJsonLines}) {
    std::string out;
    ExportDescriptions(entries, folders, format,
                       [&](std::string_view bytes) { out.append(bytes); });
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'),
              40 * (1 + 100) + (format == ExportFormat::kTabSeparated ? 1 : 0));
  }
  std::string tsv;
  ExportDescriptions(entries, folders, ExportFormat::kTabSeparated,
                     [&](std::string_view bytes) { tsv.append(bytes); });
  EXPECT_NE(tsv.find("C:\\\\KESTRUM\\\\USERS\\\\USER007\\\\\tF07005   TXT\t"
                     "kestrum/users/user007/Long name 5.txt\tnote "),
            std::string::npos);
  EXPECT_NE(tsv.find("\tF39002   TXT\tkestrum/users/user039/f39002.txt\tnote "), std::string::npos);
}

// ------------------------------------------------ compaction beside others

// Starts the program with args in folder, its output thrown away.
pid_t StartProgram(const fs::path& folder, const std::vector<std::string>& args) {
  return testing::StartProgram(DOVRALIN_BINARY, folder, args);
}

using testing::WaitFor;

std::string ManyRecords(int keys, int editsOfEach) {
  std::string bytes;
  for (int edit = 0; edit < editsOfEach; ++edit)
    for (int k = 0; k < keys; ++k)
      bytes += Record("FILE" + std::to_string(100000 + k) + " TXT", "edit " + std::to_string(edit));
  return bytes;
}

// The program itself, with no terminal (its own session) and nothing on
// standard input: each mode answers on standard output with status 0.
TEST(OutsideBrowser, EveryModeRunsWithoutATerminal) {
  TempDir drive;
  MakeDrive(drive, kOld + kAnna + kNew);
  TempDir outputs;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--export"}, {"--export", "--json"}, {"--check"}, {"--compact"}}) {
    const std::string out = (outputs.path() / "out").string();
    const pid_t pid = testing::StartProgram(DOVRALIN_BINARY, drive.path(), args, out, out);
    EXPECT_EQ(WaitFor(pid), 0) << args[0];
    EXPECT_NE(outputs.Read("out").find(args[0] == "--export" ? "NOTES    TXT" : "INDEX.DAT"),
              std::string::npos)
        << outputs.Read("out");
    EXPECT_EQ(Files(drive), kDriveFiles) << args[0];
  }
}

// SIGKILL at any point of a compaction leaves index.dat whole: the old file
// or the new one, never a mix or a part; the next compaction ends the job.
TEST(OutsideBrowser, ACompactionKilledAnywhereLeavesTheOldFileOrTheNewWhole) {
  TempDir drive;
  const std::string old = ManyRecords(5000, 4);
  MakeDrive(drive, old);
  std::string compacted;
  {
    TempDir copy;
    MakeDrive(copy, old);
    ASSERT_EQ(RunMode(OutsideMode::kCompact, copy).status, 0);
    compacted = copy.Read("kestrum/users/index.dat");
  }
  // How long a whole compaction takes here: the kills fall anywhere in it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(WaitFor(StartProgram(drive.path(), {"--compact"})), 0);
  const auto whole = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(drive.Read("kestrum/users/index.dat"), compacted);

  std::mt19937 random(7);
  int killed = 0;
  for (int round = 0; round < 30; ++round) {
    drive.Write("kestrum/users/index.dat", old);
    const pid_t pid = StartProgram(drive.path(), {"--compact"});
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (micros + 1)));
    kill(pid, SIGKILL);
    if (WaitFor(pid) == 128 + SIGKILL) ++killed;
    const std::string now = drive.Read("kestrum/users/index.dat");
    EXPECT_TRUE(now == old || now == compacted)
        << "round " << round << ": " << now.size() << " bytes, neither file";
  }
  RecordProperty("killed", killed);
  ASSERT_EQ(WaitFor(StartProgram(drive.path(), {"--compact"})), 0);
  EXPECT_EQ(drive.Read("kestrum/users/index.dat"), compacted);
  EXPECT_EQ(Files(drive), kDriveFiles);
}

// Records appended while compactions run (as the description editor appends
// them) are all kept: an append waiting for the lock of the old file goes to
// the new one.
TEST(OutsideBrowser, RecordsAppendedWhileCompactionsRunAreAllKept) {
  TempDir drive;
  MakeDrive(drive, ManyRecords(5000, 3));
  constexpr int kAppends = 300;
  std::atomic<bool> done{false};
  std::thread appender([&] {
    RealFileSystem disk(drive.path());
    Drive d(disk);
    d.ChangeDir("kestrum\\users");
    DosFiles files(d);
    for (int i = 0; i < kAppends; ++i) {
      const std::string r = Record("NEW" + std::to_string(1000 + i) + "  TXT", "appended");
      AppendDescriptionRecord(files, r.substr(0, 68));
    }
    done = true;
  });
  int compactions = 0;
  while (!done || compactions == 0) {
    EXPECT_EQ(WaitFor(StartProgram(drive.path(), {"--compact"})), 0);
    ++compactions;
  }
  appender.join();
  ASSERT_EQ(WaitFor(StartProgram(drive.path(), {"--compact"})), 0);
  const std::string now = drive.Read("kestrum/users/index.dat");
  for (int i = 0; i < kAppends; ++i)
    EXPECT_NE(now.find("NEW" + std::to_string(1000 + i)), std::string::npos) << "record " << i;
  EXPECT_EQ(now.size(), static_cast<std::size_t>(5000 + kAppends) * 70);
}

// A run and a compaction started together on one drive: the run lists the
// whole tree, the record it appends is kept, and the drive ends with no
// temporary file.
TEST(OutsideBrowser, ARunAndACompactionStartedTogetherKeepTheRunsListAndRecord) {
  for (int round = 0; round < 5; ++round) {
    testing::TestPc pc;
    MakeDrive(pc.dir, kOld + kAnna + kNew + kAway + kOld);
    pc.keyboard.OnWait(Extended(scan::kF2));
    pc.keyboard.Type("round " + std::to_string(round));
    pc.keyboard.OnWait(Ordinary(ctrl::kEnter));
    pc.keyboard.OnWait(Extended(scan::kF10));
    const pid_t compaction = StartProgram(pc.root, {"--compact"});
    const RunOutcome outcome = pc.Run();
    EXPECT_EQ(WaitFor(compaction), 0);
    EXPECT_EQ(outcome.exitStatus, 0);
    // The run's list: the two folders and their files, whole.
    std::vector<std::string> texts;
    for (std::int64_t k = 1; k < pc.program.state().entries.entryCount; ++k)
      texts.emplace_back(pc.program.state().entries.entryText.at(k));
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.starts_with("NOTES    TXT"); }),
              2);
    EXPECT_EQ(Files(pc.dir), kDriveFiles);
    const std::string shown(pc.program.state().entries.entryText.at(4).substr(0, 12));
    const std::vector<std::string> merged = Merged(pc.dir, {std::string(shown)});
    EXPECT_EQ(TrimEnd(merged[0]), "  round " + std::to_string(round)) << "the record was lost";
  }
}

}  // namespace
}  // namespace dov
