/*
 * Builds folder trees in a temporary directory, lists them in the DOS layout and compares the
 * lines, mostly through the fixture's List and its filters Names and Headers. The drive reads the
 * real disk through a layer that can inject errors, and one test puts generated folder chains in
 * its place. Further tests run the listing through the shell's redirection, with observers that
 * receive the host name behind each entry line, and on one or four threads. File times are set as
 * UTC, and the local zone is fixed while a test runs, because the lines show local time.
 */
#include "platform/dos/dir_listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "index/listed_folders.h"
#include "platform/dos/command_shell.h"
#include "platform/dos/short_names.h"
#include "platform/host/real_file_system.h"
#include "platform/pc/key_traps.h"
#include "platform/pc/screen.h"
#include "support/deep_chains.h"
#include "support/faulty_file_system.h"
#include "support/listed_entries.h"
#include "support/temp_dir.h"

namespace dov {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using testing::FsOp;
using testing::TempDir;
using Lines = std::vector<std::string>;

using CollectingSink = testing::CollectedLines;

// Local time is UTC (or another zone) while a test runs.
class UtcClock {
 public:
  // Sets TZ for the life of the object and puts the old value back at the end. Objects may be
  // nested as long as they end in reverse order, as one in a test body inside the fixture's does.
  explicit UtcClock(const char* zone = "UTC") {
    // The value is copied before setenv, which may overwrite or free the text that getenv points
    // to.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~UtcClock() {
    // An unset TZ and an empty one are different states, so the absent value is kept apart and
    // restored by unsetting.
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    // The C library takes a changed TZ over for certain only through tzset.
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Reads the fields as UTC, whatever TZ says. A tm counts years from 1900 and months from 0, so
// December 2026 is stored as 126 and 11.
std::time_t At(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return timegm(&tm);
}

// Sets access and modification time alike, and on a link the times of the link itself. A failed
// ASSERT leaves only this function, so the test itself goes on.
void SetTime(const fs::path& path, std::time_t t) {
  timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class DirListing : public ::testing::Test {
 protected:
  // Resolves the folder on the drive and returns the lines written for it. A path that is no
  // folder is reported without ending the test.
  Lines List(const std::string& folder, const DirOptions& options,
             const std::optional<HeldFile>& held = std::nullopt) {
    Drive::Resolved r = drive_.Resolve(folder);
    EXPECT_TRUE(r.isDirectory) << folder;
    CollectingSink sink;
    WriteDirListing(drive_, r.components, options, sink, held);
    return sink.lines;
  }
  // Sorted and with subfolders; tests that want a single folder switch recursive off again.
  static DirOptions Ogns() {
    DirOptions o;
    o.sorted = true;
    o.recursive = true;
    return o;
  }
  // The entry lines of a listing (column 24 a digit), first 12 columns.
  static Lines Names(const Lines& lines) {
    // An entry line has 12 columns of name, 10 of size, a blank, 8 of date, two blanks and 6 of
    // time: 39 in all, with the date starting at index 23. Footer lines of the usual width have 38
    // and drop out.
    Lines names;
    for (const std::string& l : lines)
      if (l.size() == 39 && l[23] >= '0' && l[23] <= '9') names.push_back(l.substr(0, 12));
    return names;
  }
  static Lines Headers(const Lines& lines) {
    Lines headers;
    // " Directory of " is 14 characters long; what follows is the DOS path.
    for (const std::string& l : lines)
      if (l.rfind(" Directory of ", 0) == 0) headers.push_back(l.substr(14));
    return headers;
  }
  fs::path Host(const std::string& rel) const { return dir_.path() / rel; }

  // The order matters: each member below uses the one above it, the disk the directory, the fault
  // layer the disk and the drive the fault layer, and they are destroyed in reverse.
  UtcClock utc_;
  TempDir dir_;
  RealFileSystem disk_{dir_.path()};
  FaultyFileSystem faults_{disk_};
  Drive drive_{faults_};
};

TEST_F(DirListing, MatchesTheDosLayoutByteForByte) {
  dir_.Write("kestrum/users/index.dat", std::string(70, 'i'));
  dir_.Write("kestrum/users/sdir.txt", std::string(500, 's'));  // being written
  dir_.Write("kestrum/users/anna/Report 2026.docx", std::string(12345, 'r'));
  dir_.Write("kestrum/users/.hidden", "not listed");
  // The times are set after all the writes, since creating a file in a folder changes that
  // folder's own time.
  SetTime(Host("kestrum/users/anna/Report 2026.docx"), At(2026, 11, 30, 16, 47));
  SetTime(Host("kestrum/users/anna"), At(2026, 12, 22, 9, 5));
  SetTime(Host("kestrum/users/index.dat"), At(2026, 12, 22, 10, 14));
  SetTime(Host("kestrum/users"), At(2026, 12, 22, 10, 13));
  struct stat st;
  ASSERT_EQ(stat(Host("kestrum/users/sdir.txt").c_str(), &st), 0);
  // The held file is recognized by device and inode and is listed with the size and time given
  // here, so SDIR.TXT shows 0 although 500 bytes are on the disk.
  const HeldFile held{st.st_dev, st.st_ino, 0, At(2026, 12, 22, 10, 14)};

  ASSERT_TRUE(drive_.ChangeDir("kestrum\\users"));
  Lines lines = List(".", Ogns(), held);
  ASSERT_FALSE(lines.empty());
  // The free space depends on the host's disk, so this line is taken off and checked by its form
  // alone.
  const std::string free = lines.back();
  lines.pop_back();
  // The counts include ".", ".." and folders: 5 in USERS and 3 in ANNA make 8, and 70 + 12345 make
  // 12415 bytes. In ANNA the ".." line shows ANNA's own time, 9:05a, and not the 10:13a of the
  // folder above.
  EXPECT_EQ(lines, (Lines{"",
                          " Volume in drive C has no label",
                          " Volume Serial Number is 1A2B-3C4D",
                          " Directory of C:\\KESTRUM\\USERS",
                          "",
                          ".            <DIR>     12-22-26  10:13a",
                          "..           <DIR>     12-22-26  10:13a",
                          "ANNA         <DIR>     12-22-26   9:05a",
                          "INDEX    DAT        70 12-22-26  10:14a",
                          "SDIR     TXT         0 12-22-26  10:14a",
                          "        5 file(s)             70 bytes",
                          "",
                          " Directory of C:\\KESTRUM\\USERS\\ANNA",
                          "",
                          ".            <DIR>     12-22-26   9:05a",
                          "..           <DIR>     12-22-26   9:05a",
                          "REPORT~1 DOC     12345 11-30-26   4:47p",
                          "        3 file(s)          12345 bytes",
                          "",
                          "Total files listed:",
                          "        8 file(s)          12415 bytes"}));
  EXPECT_TRUE(std::regex_match(free, std::regex(" *[0-9]+ bytes free"))) << free;
  EXPECT_EQ(free.size(), 41u);
}

TEST_F(DirListing, EntryLinesUseA12HourClockAndKeepTheirColumns) {
  struct Row {
    std::time_t t;
    std::int64_t size;
    bool dir;
    std::string line;
  };
  const DosName name{"NAME", {'E', 'X', 'T'}, 4, 3};
  // Hour 0 shows as 12 a and hour 12 as 12 p. A size of ten digits fills its field and touches the
  // extension; a larger one becomes 9999999999 instead of pushing the date to the right. A folder
  // has <DIR> in place of a size.
  for (const Row& r : std::vector<Row>{
           {At(2026, 1, 2, 0, 5), 0, false, "NAME     EXT         0 01-02-26  12:05a"},
           {At(2026, 1, 2, 11, 59), 1, false, "NAME     EXT         1 01-02-26  11:59a"},
           {At(2026, 1, 2, 12, 0), 9999999999LL, false, "NAME     EXT9999999999 01-02-26  12:00p"},
           {At(1999, 12, 31, 23, 59), 12345678901LL, false,
            "NAME     EXT9999999999 12-31-99  11:59p"},
           {At(2000, 7, 4, 9, 30), 0, true, "NAME     EXT <DIR>     07-04-00   9:30a"}}) {
    EXPECT_EQ(EntryLine(name, r.dir, r.size, r.t), r.line);
  }
  EXPECT_EQ(FooterLine(5, 70), "        5 file(s)             70 bytes");
  EXPECT_EQ(FreeBytesLine(123456789), "                     123456789 bytes free");
}

TEST_F(DirListing, ASizeOfMoreThanTenDigitsIsCapped) {
  dir_.Write("huge.bin", "");
  // Extends the file without writing data, so it takes hardly any disk space.
  fs::resize_file(Host("huge.bin"), 12345678901ULL);  // sparse
  EXPECT_EQ(Names(List("\\", DirOptions{})), (Lines{"HUGE     BIN"}));
  // Five lines come first: an empty one, two about the volume, the header and another empty one.
  // The root has no dot entries, so index 5 is the file, and its size fills 10 columns from 12.
  EXPECT_EQ(List("\\", DirOptions{})[5].substr(12, 10), "9999999999");
}

TEST_F(DirListing, SortsFoldersFirstThenByShortNameAndGoesDepthFirst) {
  dir_.Write("top/b.txt", "12");
  dir_.Write("top/A.TXT", "1");
  dir_.Write("top/_x", "123");
  dir_.Write("top/10.txt", "1234");
  dir_.Write("top/zeta dir/deep/x.txt", "");
  dir_.Write("top/alpha/one.txt", "");
  dir_.Write("top/Beta/two.txt", "");
  dir_.Write("top/alpha/inner/three.txt", "");
  const Lines lines = List("top", Ogns());
  // A folder's whole subtree comes before its next sibling: INNER follows ALPHA and precedes BETA.
  // The blank in "zeta dir" is left out of the short name.
  EXPECT_EQ(Headers(lines), (Lines{"C:\\TOP", "C:\\TOP\\ALPHA", "C:\\TOP\\ALPHA\\INNER",
                                   "C:\\TOP\\BETA", "C:\\TOP\\ZETADIR", "C:\\TOP\\ZETADIR\\DEEP"}));
  const Lines names = Names(lines);
  // The first nine names are the section of TOP: two dot entries, three folders, four files. The
  // order is that of the upper-case short names by code, so digits come before letters and "_"
  // after them, and "A.TXT" and "b.txt" sort without regard to case.
  EXPECT_EQ(Lines(names.begin(), names.begin() + 9),
            (Lines{".           ", "..          ", "ALPHA       ", "BETA        ", "ZETADIR     ",
                   "10       TXT", "A        TXT", "B        TXT", "_X          "}));
}

TEST_F(DirListing, HostileNamesNeverBreakALine) {
  // Line ends, Ctrl-Z, an escape sequence, a tab, invalid UTF-8 and a name of 255 bytes must all
  // come out as ordinary short names. Readme.txt and README.TXT differ only in case and still need
  // two different ones.
  const std::vector<std::string> hostile = {
      std::string("cr\rname"),          std::string("lf\nname"),   std::string("eof\x1aname"),
      std::string("esc\x1b[2Jname"),    std::string(255, 'n'),     std::string("bad\xff\xfeutf8"),
      std::string("Readme.txt"),        std::string("README.TXT"), std::string("tab\tname"),
      std::string("\xe2\x98\xba smile")};
  for (const std::string& name : hostile) dir_.Write("h/" + name, "x");
  fs::create_directory(Host("h/dir\r\nwith line end"));
  DirOptions oneFolder = Ogns();
  oneFolder.recursive = false;
  const Lines names = Names(List("h", oneFolder));
  // The two dot entries, ten files and one folder. A name that broke its line would change the
  // number of lines that look like entries.
  EXPECT_EQ(names.size(), 2u + 11u);
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  const Lines lines = List("h", Ogns());
  for (const std::string& line : lines) {
    for (char c : line) {
      // A plain char may be signed, and codes above 127 would then compare as negative.
      const auto code = static_cast<unsigned char>(c);
      EXPECT_TRUE(code >= 32 && code != 127) << "code " << int(code) << " in " << line;
    }
  }
  // The folder itself and its one subfolder; a line end in the subfolder's name must not split its
  // header.
  EXPECT_EQ(Headers(lines).size(), 2u);
}

TEST_F(DirListing, LinksAreListedAsFilesAndNeverEntered) {
  dir_.Write("l/real/file.txt", "x");
  // Following self, up or root would list folders again or leave the tree, and ping and pong point
  // at each other without ever reaching a file.
  fs::create_directory_symlink(".", Host("l/self"));
  fs::create_directory_symlink("..", Host("l/up"));
  fs::create_directory_symlink("/", Host("l/root"));
  fs::create_symlink("pong", Host("l/ping"));
  fs::create_symlink("ping", Host("l/pong"));
  const Lines lines = List("l", Ogns());
  EXPECT_EQ(Headers(lines), (Lines{"C:\\L", "C:\\L\\REAL"}));
  // REAL comes before PING because it is the only true folder; the links to folders are sorted
  // among the files by name.
  EXPECT_EQ(Names(lines), (Lines{".           ", "..          ", "REAL        ", "PING        ",
                                 "PONG        ", "ROOT        ", "SELF        ", "UP          ",
                                 ".           ", "..          ", "FILE     TXT"}));
}

TEST_F(DirListing, HiddenNamesAreNeitherListedNorEntered) {
  dir_.Write("v/.profile", "p");
  dir_.Write("v/.git/config", "c");
  dir_.Write("v/shown.txt", "s");
  const Lines lines = List("v", Ogns());
  // A single header shows that .git was not entered either.
  EXPECT_EQ(Headers(lines), (Lines{"C:\\V"}));
  EXPECT_EQ(Names(lines), (Lines{".           ", "..          ", "SHOWN    TXT"}));
}

// What an observer is handed, as it is handed.
struct RecordingObserver : ListingObserver {
  struct Section {
    std::string dosPath;
    std::string hostPath;                                      // each name followed by "/"
    std::vector<std::pair<std::string, std::string>> entries;  // line, host name
  };
  bool NamesWanted() const override { return true; }
  void Start() override { sections.clear(); }
  void Folder(const HostPath& path, std::string_view dosPath) override {
    Section& s = sections.emplace_back();
    s.dosPath = dosPath;
    for (const std::string& name : path) s.hostPath += name + "/";
  }
  void Entry(std::string_view line, std::string_view hostName) override {
    sections.back().entries.emplace_back(line, hostName);
  }
  std::vector<Section> sections;
};

// Hands what it is handed to two observers.
struct TeeObserver : ListingObserver {
  // Only refers to both observers, so they have to outlive it. It asks for the names itself and
  // passes each call on to a first, then b.
  TeeObserver(ListingObserver& a, ListingObserver& b) : a(a), b(b) {}
  bool NamesWanted() const override { return true; }
  void Start() override { a.Start(), b.Start(); }
  void Folder(const HostPath& path, std::string_view dosPath) override {
    a.Folder(path, dosPath), b.Folder(path, dosPath);
  }
  void Entry(std::string_view line, std::string_view hostName) override {
    a.Entry(line, hostName), b.Entry(line, hostName);
  }
  ListingObserver& a;
  ListingObserver& b;
};

// Observed, the listing hands on the host name behind every entry line of
// every section it writes, in line order, on any number of threads; the
// listing itself is the same with or without an observer.
TEST_F(DirListing, KeepsTheHostNameBehindEveryEntryLine) {
  const std::vector<std::string> names = {
      "k/notes.txt",        "k/Notes2.TXT",       "k/Meeting Notes.txt", "k/.hidden",
      "k/lf\nname",         "k/bad\xffname.txt",  "k/sub/readme",        "k/sub/deep/a b.doc",
      "k/sub/deep/a_b.doc", "k/Caf\xc3\xa9/x.txt"};
  for (const std::string& name : names) dir_.Write(name, "x");
  fs::create_directory(Host("k/empty"));
  const Drive::Resolved r = drive_.Resolve("k");
  ASSERT_TRUE(r.isDirectory);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    CollectingSink plain, keeping;
    WriteDirListing(drive_, r.components, Ogns(), plain, std::nullopt, threads);
    RecordingObserver listed;
    ListedFolders record(true);
    TeeObserver both(listed, record);
    // Both observers get a section left over from before. The listing has to call Start, or the
    // section counts below would be one too high.
    listed.sections.push_back({"stale", "stale/", {{"stale", "stale"}}});
    record.Folder({"stale"}, "stale");
    WriteDirListing(drive_, r.components, Ogns(), keeping, std::nullopt, threads, &both);
    // All but the free bytes, which others may change meanwhile.
    ASSERT_FALSE(plain.lines.empty());
    EXPECT_EQ(Lines(keeping.lines.begin(), keeping.lines.end() - 1),
              Lines(plain.lines.begin(), plain.lines.end() - 1));

    // Section by section: the header, then each entry line but "." and ".."
    // against the host name handed on for it.
    const Lines headers = Headers(plain.lines);
    // The loop below indexes the sections by header, so a wrong count has to end the test here.
    ASSERT_EQ(listed.sections.size(), headers.size());
    ASSERT_EQ(record.size(), headers.size());
    std::size_t section = 0;
    std::size_t next = 0;  // the next entry of the section handed on
    std::size_t linesChecked = 0;
    for (const std::string& line : plain.lines) {
      if (line.rfind(" Directory of ", 0) == 0) {
        // At each new header the section before it must be used up; the last section is checked
        // after the loop.
        if (section > 0) {
          EXPECT_EQ(next, listed.sections[section - 1].entries.size())
              << "names left over before " << line;
        }
        // After this, section is the number of headers seen, and section - 1 is the index of the
        // current folder.
        const RecordingObserver::Section& folder = listed.sections[section++];
        EXPECT_EQ(folder.dosPath, line.substr(14));
        EXPECT_EQ(record.DosPath(section - 1), folder.dosPath);
        EXPECT_EQ(record.HostPath(section - 1), folder.hostPath);
        next = 0;
        EXPECT_TRUE(fs::is_directory(dir_.path() / folder.hostPath)) << folder.hostPath;
        continue;
      }
      // Names leaves nothing of a line that is no entry. The dot entries are skipped because no
      // host name is handed on for them.
      if (Names({line}).empty() || line[0] == '.') continue;
      const RecordingObserver::Section& folderSeen = listed.sections[section - 1];
      ASSERT_LT(next, folderSeen.entries.size()) << "no name handed on for " << line;
      const auto& [lineSeen, name] = folderSeen.entries[next++];
      EXPECT_EQ(lineSeen, line);
      const fs::path folder = dir_.path() / folderSeen.hostPath;
      // symlink_status looks at the name itself and does not follow a link.
      ASSERT_TRUE(fs::exists(fs::symlink_status(folder / name))) << name;
      std::vector<std::string> hostNames;
      for (const auto& e : fs::directory_iterator(folder))
        hostNames.push_back(e.path().filename().string());
      // The short name of a file can depend on its neighbours, as a_b.doc and "a b.doc" may want
      // the same one, so the names are made from the whole folder. Result i belongs to
      // hostNames[i], which is why the position found below selects the short name.
      const std::vector<DosName> shortNames = MakeShortNames(hostNames);
      const auto at = std::find(hostNames.begin(), hostNames.end(), name) - hostNames.begin();
      const DosName& shortName = shortNames[static_cast<std::size_t>(at)];
      std::string shown(shortName.Base());
      // The base is padded to 9 columns and the extension to 12 in all, as in "README       " cut
      // after its twelfth column.
      shown.resize(9, ' ');
      shown += shortName.Ext();
      shown.resize(12, ' ');
      EXPECT_EQ(line.substr(0, 12), shown) << name;
      // The record gives the same name for the line's shown name.
      std::size_t from = 0;
      // The host name is appended, so the string starts empty for every line.
      std::string recorded;
      EXPECT_TRUE(record.AppendHostName(section - 1, line, from, recorded)) << line;
      EXPECT_EQ(recorded, name);
      ++linesChecked;
    }
    EXPECT_EQ(next, listed.sections.back().entries.size());
    // Ten files less the hidden one make 9; with sub, deep, empty and the folder with the accent
    // that is 13 lines.
    EXPECT_EQ(linesChecked, names.size() - 1 + 4);  // the files but .hidden; four folders
    // A name that is its line's own in small letters takes no room.
    EXPECT_EQ(listed.sections[0].hostPath, "k/");
    // The search is case-sensitive, so "Meeting Notes.txt", which is kept, does not count as a hit
    // for "notes.txt".
    EXPECT_EQ(record.KeptNames(0).find("notes.txt"), std::string::npos);
    EXPECT_NE(record.KeptNames(0).find("Meeting Notes.txt"), std::string::npos);
  }
}

TEST_F(DirListing, TheRootHasNoDotEntriesAndAnEmptyRootHasNoFiles) {
  Lines lines = List("\\", DirOptions{});
  EXPECT_EQ(Headers(lines), (Lines{"C:\\"}));
  // In an empty root this is the last line, with neither a footer nor free bytes after it.
  EXPECT_EQ(lines.back(), "File not found");
  dir_.Write("file.txt", "abc");
  lines = List("\\", DirOptions{});
  EXPECT_EQ(Names(lines), (Lines{"FILE     TXT"}));
  // The line before the free bytes is the folder's footer, as a listing without subfolders has no
  // total.
  EXPECT_EQ(lines[lines.size() - 2], "        1 file(s)              3 bytes");
}

TEST_F(DirListing, AFolderThatCannotBeReadIsListedEmpty) {
  dir_.Write("u/open/a.txt", "a");
  dir_.Write("u/closed/secret.txt", "s");
  dir_.Write("u/closed/deeper/more.txt", "m");
  // The error comes from the fault layer and not from permission bits, so the result is the same
  // when the tests run as root.
  faults_.Inject(testing::Fail(FsOp::kOpenFolder, EACCES).On("closed"));
  // The lines are joined so that one search can span several of them.
  std::string text;
  for (const std::string& l : List("u", Ogns())) text += l + "\n";
  EXPECT_NE(text.find(" Directory of C:\\U\\CLOSED\n\n.            <DIR>"), std::string::npos);
  // CLOSED counts just its two dot entries. U itself has four entries and OPEN has three, so this
  // footer can only be that of CLOSED.
  EXPECT_NE(text.find("        2 file(s)              0 bytes"), std::string::npos) << text;
  EXPECT_EQ(text.find("SECRET"), std::string::npos);
  EXPECT_EQ(text.find("DEEPER"), std::string::npos);
  // OPEN sorts after CLOSED, so its file shows that the listing went on after the error.
  EXPECT_NE(text.find("A        TXT"), std::string::npos);
}

// Two chains of folders of 12-character short names ("AB", then
// "ABCDEFGH.IJK" at every level) below the users folder: the header line of
// level 2519 is 32767 characters long, the longest text, and is listed; the
// folder of level 2520 of each chain is left out with everything below it,
// and the folder after the chains is listed, on one thread or several.
TEST_F(DirListing, FoldersWhoseHeaderLineWouldPassTheLongestTextAreLeftOut) {
  dir_.Write("kestrum/users/zz/notes.txt", "n");
  testing::DeepChains chains(disk_, {"kestrum", "users"}, {"ab", "ac"}, "abcdefgh.ijk", 2600);
  // Reads the generated chains instead of the fixture's tree, so it has its own current folder.
  Drive drive(chains);
  ASSERT_TRUE(drive.ChangeDir("kestrum\\users"));
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    CollectingSink sink;
    const ListingReport report =
        WriteDirListing(drive, drive.current(), Ogns(), sink, std::nullopt, threads);
    const Lines headers = Headers(sink.lines);
    // USERS, 2519 levels of each of the two chains, and ZZ.
    ASSERT_EQ(headers.size(), 1u + 2 * 2519 + 1);
    std::size_t longest = 0;
    for (const std::string& line : sink.lines) longest = std::max(longest, line.size());
    EXPECT_EQ(longest, 32767u);
    // " Directory of C:\KESTRUM\USERS" has 30 characters and "\AB" adds 3, which makes 33 at level
    // 1. Each further level adds 13, so level 2519 has 33 + 2518 * 13 = 32767 and level 2520 would
    // have 32780. Header 0 is USERS, so header n is level n of the first chain.
    EXPECT_EQ((" Directory of " + headers[2519]).size(), 32767u);
    EXPECT_EQ(headers[2519].substr(headers[2519].size() - 13), "\\ABCDEFGH.IJK");
    EXPECT_EQ(headers[2520], "C:\\KESTRUM\\USERS\\AC");
    EXPECT_EQ(headers.back(), "C:\\KESTRUM\\USERS\\ZZ");
    // The deepest folder listed shows the one left out, as an entry.
    const auto deepest =
        std::find(sink.lines.begin(), sink.lines.end(), " Directory of " + headers[2519]);
    ASSERT_NE(deepest, sink.lines.end());
    // After the header come an empty line and the two dot entries, so the first real entry is four
    // lines on.
    EXPECT_EQ(deepest[4].substr(0, 18), "ABCDEFGH IJK <DIR>");
    EXPECT_EQ(deepest[5].substr(0, 12), "F        TXT");
    // Only the first folder left out in each chain counts, not those below it, and leaving it out
    // does not make a folder incomplete.
    EXPECT_EQ(report.tooDeepFolders, 2);
    EXPECT_EQ(report.firstTooDeepHostPath, chains.HostPathOf(0, 2520));
    EXPECT_EQ(report.incompleteFolders, 0);
  }
}

TEST_F(DirListing, TheRedirectionTargetListsItselfWithSizeZero) {
  dir_.Write("kestrum/users/anna/notes.txt", "notes");
  Screen screen;
  KeyTraps traps;
  DosShell shell(drive_, screen, traps);
  ASSERT_TRUE(drive_.ChangeDir("kestrum\\users"));
  shell.RunCommand("dir /ogn/s > sdir.txt");
  const std::string listing = dir_.Read("kestrum/users/sdir.txt");
  // The shell creates sdir.txt before the listing is made, so the file appears in its own listing,
  // with size 0.
  EXPECT_NE(listing.find("\r\nSDIR     TXT         0 "), std::string::npos) << listing;
  EXPECT_NE(listing.find("\r\nNOTES    TXT         5 "), std::string::npos);
  EXPECT_EQ(listing.substr(0, 2), "\r\n");
  EXPECT_EQ(listing.substr(listing.size() - 13), " bytes free\r\n");
  // Every line ends with CR LF, and no other CR or LF is in the file.
  std::size_t lineEnds = 0;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (listing[i] == '\r') {
      // If the text ended in a CR, index i + 1 would be its length, where a string gives a byte 0,
      // so the check fails without reading out of range.
      ASSERT_EQ(listing[i + 1], '\n');
      ++lineEnds;
      ++i;
    } else {
      ASSERT_NE(listing[i], '\n');
    }
  }
  // Ten lines for USERS up to its footer, seven for ANNA with the empty line before it, an empty
  // line, two lines of totals and the free bytes.
  EXPECT_EQ(lineEnds, 21u);
}

// The date and time of every entry line as the local time of that entry,
// also on the days the clock goes forward or back, in a listing that makes
// the date text once a day; and the entries of a folder come folders first,
// then by name.
TEST_F(DirListing, EveryEntryShowsItsOwnLocalTimeAndTheOrderIsFoldersThenNames) {
  // Central European time: one hour ahead of UTC, two from the last Sunday of March to the last
  // Sunday of October. The fixture's UTC comes back when this object ends.
  UtcClock amsterdam("CET-1CEST,M3.5.0,M10.5.0/3");
  std::vector<std::time_t> times;
  // In 2025 the clock changes at 01:00 UTC on 30 March and on 26 October. The 81 steps of 7
  // minutes reach 4 hours 40 minutes to either side, which also crosses local midnight on those
  // two days; the June times cross noon. step % 3 shifts the seconds a little.
  for (std::time_t around : {At(2025, 3, 30, 1, 0), At(2025, 10, 26, 1, 0), At(2025, 6, 1, 12, 0)})
    for (int step = -40; step <= 40; ++step) times.push_back(around + step * 7 * 60 + step % 3);
  std::map<std::string, std::time_t> timeOf;
  for (std::size_t i = 0; i < times.size(); ++i) {
    char name[16];
    // Every fourth item is a folder. The numbers fall as the times are walked through, so creation
    // order is not name order; 243 items keep them between 757 and 999, always three digits.
    std::snprintf(name, sizeof name, "%s%03zu", i % 4 == 0 ? "d" : "f", 999 - i);
    const fs::path path = Host(std::string("t/") + name);
    if (i % 4 == 0) {
      fs::create_directories(path);
    } else {
      dir_.Write(std::string("t/") + name, "x");
    }
    SetTime(path, times[i]);
    // The key is the name as the listing shows it, so the text of a line up to its first blank
    // finds the time.
    timeOf[DosUpper(name)] = times[i];
  }
  DirOptions ogn = Ogns();
  ogn.recursive = false;
  const Lines lines = List("t", ogn);
  std::size_t seen = 0;
  std::string lastName;
  bool inFiles = false;
  for (const std::string& line : lines) {
    auto it = timeOf.find(line.substr(0, line.find(' ')));
    // Headers, footers and the dot entries are not in the map and drop out here.
    if (line.size() != 39 || it == timeOf.end()) continue;
    ++seen;
    std::tm tm{};
    // Uses the zone set above, so the expected text follows the clock change at each moment.
    localtime_r(&it->second, &tm);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%02d-%02d-%02d  %2d:%02d%c", tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_year % 100, tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12,
                  tm.tm_min, tm.tm_hour < 12 ? 'a' : 'p');
    EXPECT_EQ(line.substr(23), expected) << line;
    const bool isFile = line.substr(13, 5) != "<DIR>";
    EXPECT_FALSE(inFiles && !isFile) << "a folder after a file: " << line;
    // Names start over with the first file, so the last folder's name must not be compared with
    // it.
    if (isFile && !inFiles) lastName.clear();
    inFiles = inFiles || isFile;
    EXPECT_LT(lastName, line.substr(0, 12)) << line;
    lastName = line.substr(0, 12);
  }
  // Without this, entries missing from the listing would go unnoticed, since the loop checks only
  // the lines it finds.
  EXPECT_EQ(seen, times.size());
}

}  // namespace
}  // namespace dov
