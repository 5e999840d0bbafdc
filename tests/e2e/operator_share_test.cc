// The built program in a terminal on drives laid out as an operator lays out
// a real share rather than a copy: the users folder (and index.cfg) linked
// from outside the start folder, a tree deeper than a path name can reach,
// and an index.dat that shares its bytes with a file elsewhere. The
// terminal must show what the in-process PC shows on the same tree, and no
// file outside the drive but the share's own index.dat may change.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "e2e/e2e_drive.h"
#include "e2e/model_run.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_compare.h"
#include "support/deep_tree.h"

namespace dov::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program started in a folder, in a terminal of 80x25.
class ShareRun {
 public:
  explicit ShareRun(const fs::path& start) : term_(Options(start)) {
    term_.Start({ProgramBinary().string()});
  }
  ~ShareRun() {
    if (!term_.exited()) {
      term_.Send(F10().bytes);
      term_.WaitExit();
    }
  }
  PtyTerminal& term() { return term_; }

  // The terminal comes to show the model.
  ::testing::AssertionResult Shows(const Screen& model, std::chrono::milliseconds timeout = 30s) {
    std::string diff;
    term_.WaitUntil(
        [&](const PtyTerminal& t) {
          diff = CompareScreens(t, model);
          return diff.empty();
        },
        timeout);
    if (diff.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the terminal differs from the model:\n"
                                         << diff << term_.ScreenDump();
  }
  void Send(const std::vector<Key>& keys) {
    for (const Key& k : keys) term_.Send(k.bytes);
  }
  ::testing::AssertionResult OpenEditor() {
    term_.Send(F2().bytes);
    if (term_.WaitUntil([](const PtyTerminal& t) { return t.cursor().visible; }, 30s))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "F2 opened no input\n" << term_.ScreenDump();
  }

 private:
  static PtyTerminal::Options Options(const fs::path& start) {
    PtyTerminal::Options o;
    o.cwd = start;
    return o;
  }
  PtyTerminal term_;
};

// Every file below a folder with its bytes, every folder and link by kind,
// links not followed.
std::map<std::string, std::string> Snapshot(const fs::path& top) {
  std::map<std::string, std::string> seen;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(top)) {
    const std::string rel = fs::relative(e.path(), top).string();
    if (e.is_symlink())
      seen[rel] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      seen[rel] = "folder";
    else
      seen[rel] = ReadBytes(e.path());
  }
  return seen;
}

// index.cfg and the users folder live outside the start folder, in a share
// of their own, and the start folder holds links to them: the listing is
// the share's, the record goes into the share's index.dat, and nothing else
// in the share changes.
TEST(OperatorShare, ALinkedUsersFolderOutsideTheStartFolderIsIndexedAndGetsTheRecord) {
  ScratchDir plain;
  MakeTinyDrive(plain.path());
  ScratchDir start;
  ScratchDir share;
  CopyDrive(plain.path(), start.path());
  // Moved, so that every folder keeps its time.
  fs::rename(start.path() / "kestrum/users", share.path() / "users");
  fs::rename(start.path() / "index.cfg", share.path() / "settings.cfg");
  fs::create_directory_symlink(share.path() / "users", start.path() / "kestrum/users");
  fs::create_symlink(share.path() / "settings.cfg", start.path() / "index.cfg");
  std::map<std::string, std::string> before = Snapshot(share.path());

  ShareRun run(start.path());
  const std::vector<Key> keys = Concat({{Down(), Down()}, {F2()}, Typed("on the share")});
  ASSERT_TRUE(run.Shows(ModelRun(plain.path(), {}).pc.screen));
  run.Send({Down(), Down()});
  ASSERT_TRUE(run.OpenEditor());
  run.Send(Typed("on the share"));
  run.Send({Enter()});
  const ModelRun stored(plain.path(), Concat({keys, {Enter()}}));
  ASSERT_FALSE(stored.ended);
  EXPECT_TRUE(run.Shows(stored.pc.screen));
  run.Send({F10()});
  ASSERT_TRUE(run.term().WaitExit());
  EXPECT_EQ(run.term().exitStatus(), 0);
  EXPECT_EQ(run.term().stderrText(), "");

  const std::string index = ReadBytes(share.path() / "users/index.dat");
  EXPECT_EQ(index, stored.IndexDat());
  EXPECT_NE(index.find("on the share"), std::string::npos);
  before["users/index.dat"] = index;
  EXPECT_EQ(Snapshot(share.path()), before);
  EXPECT_TRUE(fs::is_symlink(start.path() / "kestrum/users"));
  EXPECT_TRUE(fs::is_symlink(start.path() / "index.cfg"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(start.path() / "dummy.bat")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(start.path() / "kestrum/users/sdir.txt")));
}

// 500 nested folders of 26-character names, each with one file: the whole
// tree is listed, as the model lists it walking one folder at a time, and
// no folder is reported as read in part.
TEST(OperatorShare, ATreeDeeperThanAPathNameIsListedWhole) {
  constexpr int kDepth = 500;
  constexpr std::time_t kWhen = 1767225600;  // a fixed time for every entry
  const auto make = [](const fs::path& root) {
    fs::create_directories(root / "kestrum/users");
    std::ofstream(root / "index.cfg", std::ios::binary)
        << "# a deep tree\r\nkestrum\\users\r\nDeep tree - F10 leaves\r\n";
    testing::MakeDeepTree(root / "kestrum/users", kDepth, kWhen);
  };
  ScratchDir start;
  make(start.path());
  struct Removed {
    fs::path users;
    ~Removed() { testing::RemoveDeepTree(users, kDepth); }
  } removed{start.path() / "kestrum/users"};

  ShareRun run(start.path());
  std::vector<Key> toTheEnd;
  {
    const ModelRun first(make, {}, RealFileSystem::Resolution::kWalk);
    testing::RemoveDeepTree(first.pc.root / "kestrum/users", kDepth);
    ASSERT_FALSE(first.ended);
    ASSERT_TRUE(run.Shows(first.pc.screen, 30s));
    // The page that shows the last entries (PgDn moves 24, a page shows 21).
    const std::int64_t entries = first.pc.program.state().entries.entryCount - 1;
    toTheEnd = Repeat(PgDn(), static_cast<int>((entries - 1) / 24));
  }
  run.Send(toTheEnd);
  const ModelRun last(make, toTheEnd, RealFileSystem::Resolution::kWalk);
  testing::RemoveDeepTree(last.pc.root / "kestrum/users", kDepth);
  ASSERT_FALSE(last.ended);
  bool deepestShown = false;
  for (int row = 3; row <= 23; ++row)
    deepestShown = deepestShown || last.pc.Row(row).find("FILE500  TXT") != std::string::npos;
  ASSERT_TRUE(deepestShown) << "the model's last page holds the deepest file";
  EXPECT_TRUE(run.Shows(last.pc.screen, 30s));
  run.Send({F10()});
  ASSERT_TRUE(run.term().WaitExit());
  EXPECT_EQ(run.term().exitStatus(), 0);
  EXPECT_EQ(run.term().stderrText(), "") << "no folder may be left out or cut";
}

// index.dat is a second hard link of a file outside the drive: the run
// ends through the error trap with 75 before the browser takes a
// description it could not store, and the file is byte for byte as it was.
TEST(OperatorShare, AHardLinkedIndexDatEndsTheRunWith75AndStaysAsItWas) {
  ScratchDir start;
  MakeTinyDrive(start.path());
  ScratchDir outside;
  const fs::path index = start.path() / "kestrum/users/index.dat";
  const fs::path kept = outside.path() / "kept.dat";
  fs::rename(index, kept);
  fs::create_hard_link(kept, index);
  const std::string bytes = ReadBytes(kept);

  ShareRun run(start.path());
  bool ended = run.term().WaitExit(60s);
  if (!ended && run.Shows(ModelRun(start.path(), {}).pc.screen)) {
    // The browser came up: a description typed now must not reach the file.
    run.OpenEditor();
    run.Send(Typed("through the link"));
    run.Send({Enter(), F10()});
    run.term().WaitExit();
  }
  EXPECT_TRUE(ended) << "the run went on with the linked index.dat\n" << run.term().ScreenDump();
  EXPECT_EQ(run.term().exitStatus(), 1);
  EXPECT_EQ(run.term().stderrText(),
            "dovralin: error 75: Path/File access error (C:\\KESTRUM\\USERS\\INDEX.DAT)\n");
  EXPECT_EQ(ReadBytes(kept), bytes);
  EXPECT_EQ(fs::hard_link_count(kept), 2u);
  EXPECT_FALSE(fs::exists(start.path() / "dummy.bat"));
}

}  // namespace
}  // namespace dov::e2e
