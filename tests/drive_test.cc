/*
 * Pins down how Drive turns DOS paths into host names: letter case, short names, dots, drive
 * letters, code page bytes and symbolic links. The tests build real files in a temporary folder,
 * read them through RealFileSystem and check the components that Resolve gives or the folder that
 * ChangeDir leaves current. The current folder is state inside the Drive, so a relative path in a
 * test depends on the ChangeDir calls before it. One fixture starts from a fixed tree without
 * links; the other builds the users path from links as its parameter says.
 */
#include "platform/dos/drive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host/real_file_system.h"
#include "support/temp_dir.h"

namespace dov {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("index.cfg", "x");
    dir_.Write("Kestrum/Users/anna/Report 2026.docx", "12345");
    // Three names that differ in case alone need a case-sensitive host file system; elsewhere they
    // would collapse into one file.
    dir_.Write("Kestrum/Users/anna/notes.txt", "a");
    dir_.Write("Kestrum/Users/anna/Notes.txt", "b");
    dir_.Write("Kestrum/Users/anna/NOTES.TXT", "c");
    dir_.Write("Kestrum/Users/Holiday Pictures/beach.jpg", "d");
  }
  fs::path Host(const std::string& rel) const { return dir_.path() / rel; }
  // Host names below the root, joined by "/".
  static std::string Joined(const HostPath& components) {
    std::string path;
    for (const std::string& c : components) path += (path.empty() ? "" : "/") + c;
    return path;
  }
  // Drops the exists flags, so a name that is not there gives a path too; tests that care about
  // existence call Resolve themselves.
  std::string Where(std::string_view dosPath) const {
    return Joined(drive_.Resolve(dosPath).components);
  }

  // The order matters: disk_ is built from dir_'s path and drive_ from disk_, and destruction in
  // reverse removes the folder last.
  TempDir dir_;
  RealFileSystem disk_{dir_.path()};
  Drive drive_{disk_};
};

TEST_F(DriveTest, StartsAtTheRootAndShowsShortNamesInCapitals) {
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\");
  EXPECT_TRUE(drive_.current().empty());
  EXPECT_TRUE(drive_.ChangeDir("kestrum\\users"));
  // The current folder is kept in host spelling; the capitals appear only in the DOS path made
  // from it.
  EXPECT_EQ(drive_.current(), (std::vector<std::string>{"Kestrum", "Users"}));
  EXPECT_EQ(Joined(drive_.current()), "Kestrum/Users");
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\KESTRUM\\USERS");
  // "Holiday Pictures" loses its blank and is cut to six characters before "~1"; the short name is
  // accepted as input and shown again as output.
  EXPECT_TRUE(drive_.ChangeDir("HOLIDA~1"));
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\KESTRUM\\USERS\\HOLIDA~1");
  EXPECT_EQ(Joined(drive_.current()), "Kestrum/Users/Holiday Pictures");
  drive_.ChangeToRoot();
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\");
}

TEST_F(DriveTest, ExactSpellingWinsThenTheFirstInByteOrderThenTheShortName) {
  EXPECT_EQ(Where("kestrum\\users\\anna\\Notes.txt"), "Kestrum/Users/anna/Notes.txt");
  // No host name is spelled "notes.TXT", so byte order decides among the three: capital O (0x4F)
  // sorts before small o (0x6F), which puts NOTES.TXT ahead of Notes.txt and notes.txt.
  EXPECT_EQ(Where("KESTRUM\\USERS\\ANNA\\notes.TXT"), "Kestrum/Users/anna/NOTES.TXT");
  // "Report 2026.docx" has the short name REPORT~1.DOC, its extension cut to three characters, and
  // is found by it in any case.
  const Drive::Resolved byShortName = drive_.Resolve("C:\\kestrum\\users\\anna\\report~1.doc");
  EXPECT_TRUE(byShortName.exists);
  EXPECT_FALSE(byShortName.isDirectory);
  EXPECT_EQ(Joined(byShortName.components), "Kestrum/Users/anna/Report 2026.docx");
}

TEST_F(DriveTest, DotsStayOnTheDrive) {
  // At the root ".." succeeds and stays there rather than failing.
  EXPECT_TRUE(drive_.ChangeDir(".."));
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\");
  EXPECT_EQ(Where("..\\..\\index.cfg"), "index.cfg");
  ASSERT_TRUE(drive_.ChangeDir("kestrum\\users\\anna"));
  // Three folders deep, the fourth ".." is absorbed at the root.
  EXPECT_EQ(Where("..\\..\\..\\..\\index.cfg"), "index.cfg");
  EXPECT_EQ(Where(".\\NOTES.TXT"), "Kestrum/Users/anna/NOTES.TXT");
  // With anna current, both a drive letter plus backslash and a lone leading backslash start from
  // the root.
  EXPECT_EQ(Where("C:\\index.cfg"), "index.cfg");
  EXPECT_EQ(Where("\\index.cfg"), "index.cfg");
  EXPECT_TRUE(drive_.ChangeDir(".."));
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\KESTRUM\\USERS");
  EXPECT_TRUE(drive_.ChangeDir("\\"));
  EXPECT_TRUE(drive_.current().empty());
}

TEST_F(DriveTest, ANewNameKeepsTheProgramsSpelling) {
  ASSERT_TRUE(drive_.ChangeDir("kestrum\\users"));
  const Drive::Resolved fresh = drive_.Resolve("sdir.txt");
  EXPECT_FALSE(fresh.exists);
  EXPECT_TRUE(fresh.parentExists);
  EXPECT_EQ(Joined(fresh.components), "Kestrum/Users/sdir.txt");
  // Byte 0x82 is small e acute in code page 437; the host name gets the same letter as UTF-8, C3
  // A9.
  EXPECT_EQ(Where("caf\x82.txt"), "Kestrum/Users/caf\xc3\xa9.txt");
  // The same name was resolved as missing above; once the file exists, the host's spelling must
  // replace the program's, so an earlier miss may not be remembered.
  dir_.Write("Kestrum/Users/SDIR.TXT", "");
  EXPECT_EQ(Where("sdir.txt"), "Kestrum/Users/SDIR.TXT");
}

// A name bound exactly takes a host name that equals it without regard to
// case, never one whose short name it is; other names still match by short
// name.
TEST_F(DriveTest, NamesBoundExactlyNeverMatchAShortName) {
  dir_.Write("Kestrum/Users/s dir.txt", "a user's file");
  // "USERS" is bound too, yet the ChangeDir below still enters "Users", since only the case
  // differs.
  drive_.BindExactly({"sdir.txt", "USERS"});
  ASSERT_TRUE(drive_.ChangeDir("kestrum\\users"));
  const Drive::Resolved own = drive_.Resolve("sdir.txt");
  EXPECT_FALSE(own.exists);
  EXPECT_EQ(Joined(own.components), "Kestrum/Users/sdir.txt");
  // The binding holds for a full path and another case as well, not just for the spelling given to
  // BindExactly.
  EXPECT_FALSE(drive_.Resolve("C:\\KESTRUM\\USERS\\SDIR.TXT").exists);
  EXPECT_EQ(Where("anna\\report~1.doc"), "Kestrum/Users/anna/Report 2026.docx");
  dir_.Write("Kestrum/Users/SDir.Txt", "");
  EXPECT_EQ(Where("sdir.txt"), "Kestrum/Users/SDir.Txt");
}

TEST_F(DriveTest, MissingFoldersAndOtherDrivesLeadNowhere) {
  Drive::Resolved r = drive_.Resolve("nosuch\\file.txt");
  EXPECT_FALSE(r.parentExists);
  EXPECT_FALSE(r.exists);
  r = drive_.Resolve("index.cfg\\file.txt");  // a file in the way
  EXPECT_FALSE(r.parentExists);
  r = drive_.Resolve("D:\\index.cfg");
  EXPECT_FALSE(r.parentExists);
  EXPECT_FALSE(r.exists);
  EXPECT_FALSE(drive_.ChangeDir("nosuch"));
  EXPECT_FALSE(drive_.ChangeDir("index.cfg"));
  // Failed changes leave the current folder as it was.
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\");
}

TEST_F(DriveTest, SymbolicLinksAreFilesAndNeverFollowed) {
  fs::create_directory_symlink("/", Host("out"));
  fs::create_directory_symlink("Kestrum", Host("inside"));
  // This link points at itself, so following it could only fail; that it exists below shows the
  // link itself is examined.
  fs::create_symlink("loop", Host("loop"));
  for (const char* link : {"out", "inside", "loop"}) {
    const Drive::Resolved r = drive_.Resolve(link);
    EXPECT_TRUE(r.exists) << link;
    EXPECT_FALSE(r.isDirectory) << link;
    EXPECT_FALSE(drive_.ChangeDir(link)) << link;
  }
  EXPECT_FALSE(drive_.Resolve("out\\etc\\passwd").parentExists);
  // Even a link to a folder on the same drive is a file in the way, like index.cfg above.
  EXPECT_FALSE(drive_.Resolve("inside\\users").parentExists);
  EXPECT_TRUE(drive_.current().empty());
}

// The users path may be made of links to folders outside the drive, in
// either or both of its folders; once entered, the users folder is the
// boundary below it, and no other link is ever followed.
struct LinkedLayout {
  const char* name;
  bool kestrumLinked;
  bool usersLinked;
};
// GoogleTest prints the parameter through this in its messages.
void PrintTo(const LinkedLayout& l, std::ostream* os) { *os << l.name; }

class LinkedUsersPath : public ::testing::TestWithParam<LinkedLayout> {
 protected:
  TempDir dir_;
  TempDir outside_;
  RealFileSystem disk_{dir_.path()};
  Drive drive_{disk_};
};

TEST_P(LinkedUsersPath, IsEnteredAndNoLinkBelowItIsFollowed) {
  const LinkedLayout& layout = GetParam();
  outside_.Write("share/anna/notes.txt", "a");
  fs::create_directory_symlink("/", outside_.path() / "share/anna/escape");
  fs::create_directory(outside_.path() / "kestrum");
  // The real folder that will hold "users", whether it lies on the drive or behind the Kestrum
  // link.
  const fs::path kestrum =
      layout.kestrumLinked ? outside_.path() / "kestrum" : dir_.path() / "Kestrum";
  fs::create_directories(kestrum);
  if (layout.kestrumLinked) fs::create_directory_symlink(kestrum, dir_.path() / "Kestrum");
  // The share folder is either linked to or moved into place. In the layouts used below, the move
  // happens only with Kestrum linked, so it stays within outside_.
  if (layout.usersLinked)
    fs::create_directory_symlink(outside_.path() / "share", kestrum / "users");
  else
    fs::rename(outside_.path() / "share", kestrum / "users");
  fs::create_directory_symlink(outside_.path(), dir_.path() / "out");

  EXPECT_FALSE(drive_.ChangeDir("kestrum\\users")) << "links are files until allowed";
  drive_.AllowLinks({"index.cfg", "kestrum\\users"});
  ASSERT_TRUE(drive_.ChangeDir("kestrum\\users"));
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\KESTRUM\\USERS");
  EXPECT_TRUE(drive_.Resolve("anna\\notes.txt").exists);
  EXPECT_TRUE(drive_.Resolve("C:\\KESTRUM\\USERS\\ANNA\\NOTES.TXT").exists);
  const Drive::Resolved escape = drive_.Resolve("anna\\escape");
  EXPECT_TRUE(escape.exists);
  EXPECT_FALSE(escape.isDirectory);
  EXPECT_FALSE(drive_.ChangeDir("anna\\escape"));
  EXPECT_FALSE(drive_.Resolve("anna\\escape\\etc").parentExists);
  EXPECT_FALSE(drive_.ChangeDir("\\out"));
  // ".." follows the DOS path, not the link's target: with users linked to share, the target's own
  // parent would be outside_, not Kestrum.
  EXPECT_TRUE(drive_.ChangeDir(".."));
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\KESTRUM");
}

INSTANTIATE_TEST_SUITE_P(Drive, LinkedUsersPath,
                         ::testing::Values(LinkedLayout{"Users", false, true},
                                           LinkedLayout{"Kestrum", true, false},
                                           LinkedLayout{"Both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriveTest, CodePageNamesMatchUtf8HostNames) {
  dir_.Write("Caf\xc3\xa9/menu.txt", "x");
  // The host name has a small e acute, so ignoring case must work beyond ASCII and across the two
  // encodings.
  EXPECT_TRUE(drive_.ChangeDir("CAF\x90"));  // capital E acute in code page 437
  EXPECT_EQ(Joined(drive_.current()), "Caf\xc3\xa9");
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\CAF\x90");
}

}  // namespace
}  // namespace dov
