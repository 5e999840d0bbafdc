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
  std::string Where(std::string_view dosPath) const {
    return Joined(drive_.Resolve(dosPath).components);
  }

  TempDir dir_;
  RealFileSystem disk_{dir_.path()};
  Drive drive_{disk_};
};

TEST_F(DriveTest, StartsAtTheRootAndShowsShortNamesInCapitals) {
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\");
  EXPECT_TRUE(drive_.current().empty());
  EXPECT_TRUE(drive_.ChangeDir("kestrum\\users"));
  EXPECT_EQ(drive_.current(), (std::vector<std::string>{"Kestrum", "Users"}));
  EXPECT_EQ(Joined(drive_.current()), "Kestrum/Users");
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\KESTRUM\\USERS");
  EXPECT_TRUE(drive_.ChangeDir("HOLIDA~1"));
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\KESTRUM\\USERS\\HOLIDA~1");
  EXPECT_EQ(Joined(drive_.current()), "Kestrum/Users/Holiday Pictures");
  drive_.ChangeToRoot();
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\");
}

TEST_F(DriveTest, ExactSpellingWinsThenTheFirstInByteOrderThenTheShortName) {
  EXPECT_EQ(Where("kestrum\\users\\anna\\Notes.txt"), "Kestrum/Users/anna/Notes.txt");
  EXPECT_EQ(Where("KESTRUM\\USERS\\ANNA\\notes.TXT"), "Kestrum/Users/anna/NOTES.TXT");
  const Drive::Resolved byShortName = drive_.Resolve("C:\\kestrum\\users\\anna\\report~1.doc");
  EXPECT_TRUE(byShortName.exists);
  EXPECT_FALSE(byShortName.isDirectory);
  EXPECT_EQ(Joined(byShortName.components), "Kestrum/Users/anna/Report 2026.docx");
}

TEST_F(DriveTest, DotsStayOnTheDrive) {
  EXPECT_TRUE(drive_.ChangeDir(".."));
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\");
  EXPECT_EQ(Where("..\\..\\index.cfg"), "index.cfg");
  ASSERT_TRUE(drive_.ChangeDir("kestrum\\users\\anna"));
  EXPECT_EQ(Where("..\\..\\..\\..\\index.cfg"), "index.cfg");
  EXPECT_EQ(Where(".\\NOTES.TXT"), "Kestrum/Users/anna/NOTES.TXT");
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
  EXPECT_EQ(Where("caf\x82.txt"), "Kestrum/Users/caf\xc3\xa9.txt");
  dir_.Write("Kestrum/Users/SDIR.TXT", "");
  EXPECT_EQ(Where("sdir.txt"), "Kestrum/Users/SDIR.TXT");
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
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\");
}

TEST_F(DriveTest, SymbolicLinksAreFilesAndNeverFollowed) {
  fs::create_directory_symlink("/", Host("out"));
  fs::create_directory_symlink("Kestrum", Host("inside"));
  fs::create_symlink("loop", Host("loop"));
  for (const char* link : {"out", "inside", "loop"}) {
    const Drive::Resolved r = drive_.Resolve(link);
    EXPECT_TRUE(r.exists) << link;
    EXPECT_FALSE(r.isDirectory) << link;
    EXPECT_FALSE(drive_.ChangeDir(link)) << link;
  }
  EXPECT_FALSE(drive_.Resolve("out\\etc\\passwd").parentExists);
  EXPECT_FALSE(drive_.Resolve("inside\\users").parentExists);
  EXPECT_TRUE(drive_.current().empty());
}

TEST_F(DriveTest, CodePageNamesMatchUtf8HostNames) {
  dir_.Write("Caf\xc3\xa9/menu.txt", "x");
  EXPECT_TRUE(drive_.ChangeDir("CAF\x90"));  // capital E acute in code page 437
  EXPECT_EQ(Joined(drive_.current()), "Caf\xc3\xa9");
  EXPECT_EQ(drive_.CurrentDosPath(), "C:\\CAF\x90");
}

}  // namespace
}  // namespace dov
