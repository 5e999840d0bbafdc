#include "index/listed_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/host/real_file_system.h"
#include "support/deep_chains.h"
#include "support/temp_dir.h"

namespace dov {
namespace {

class CollectingSink : public LineSink {
 public:
  void Line(std::string_view text) override {
    if (text.rfind(" Directory of ", 0) == 0) headers.emplace_back(text.substr(14));
  }
  std::vector<std::string> headers;
};

// A chain of folders of 255-character names, the longest a host allows:
// what the record holds grows with the names the chain has, not with the
// paths, which grow with the square of the depth; each path is made again
// as the listing wrote it.
TEST(ListedFolders, WhatADeepChainKeepsGrowsWithItsDepthAlone) {
  testing::TempDir dir;
  dir.Write("kestrum/users/notes.txt", "n");
  RealFileSystem disk(dir.path());
  constexpr std::size_t kDepth = 400;
  const std::string name(255, 'x');
  testing::DeepChains chains(disk, {"kestrum", "users"}, {"ab"}, name, kDepth);
  Drive drive(chains);
  ASSERT_TRUE(drive.ChangeDir("kestrum\\users"));
  DirOptions ogns;
  ogns.sorted = true;
  ogns.recursive = true;
  for (const bool names : {false, true}) {
    SCOPED_TRACE(names);
    ListedFolders record(names);
    CollectingSink sink;
    WriteDirListing(drive, drive.current(), ogns, sink, std::nullopt, 1, &record);
    ASSERT_EQ(record.size(), 1 + kDepth);
    ASSERT_EQ(sink.headers.size(), record.size());
    // Each level's host name and "/", its DOS name ("\XXXXXX~1") and its
    // entry line's names, twice for what a growing buffer keeps spare,
    // and a few pointers a folder.
    const std::size_t ownNames = kDepth * (name.size() + 1 + 9 + 2 * 13);
    EXPECT_LE(record.KeptBytes(), 2 * ownNames + 160 * record.size() + 4096)
        << "paths of " << record.HostPath(kDepth).size() << " bytes at the deepest";
    for (const std::size_t level : {std::size_t{1}, kDepth / 2, kDepth}) {
      EXPECT_EQ(record.HostPath(level), chains.HostPathOf(0, level) + "/");
      if (names) {
        EXPECT_EQ(record.DosPath(level), sink.headers[level]);
      }
    }
    EXPECT_EQ(record.HostPath(0), "kestrum/users/");
  }
}

// Folders handed on in any order, with or without the folders above them:
// each one's paths come back as they were handed on.
TEST(ListedFolders, EveryPathComesBackAsItWasHandedOn) {
  const std::vector<std::pair<HostPath, std::string>> handed = {
      {{"k"}, "C:\\K"},
      {{"k", "a", "b"}, "C:\\K\\A\\B"},  // "k/a" not handed on
      {{"k", "a", "c"}, "C:\\K\\A\\C"},
      {{"k", "a", "c", "d"}, "C:\\K\\A\\C\\D"},
      {{"k", "ab"}, "C:\\K\\AB"},                // not below "k/a/..."
      {{"k", "a", "c", "e"}, "C:\\K\\A\\C\\E"},  // after a folder not above it
      {{"k", "a", "c"}, "C:\\K\\A\\C"},          // again
      {{"k", "x"}, "C:\\K\\X~1"},                // a DOS path that is not the host's
      {{"k", "x", "y"}, "C:\\K\\X~2\\Y"},        // ... nor its folder's
      {{"z"}, "C:\\Z"},
      {{}, "C:\\"},
      {{"z", "q"}, "C:\\Z\\Q"},
  };
  for (const bool names : {false, true}) {
    SCOPED_TRACE(names);
    ListedFolders record(names);
    record.Folder({"stale"}, "C:\\STALE");
    record.Start();
    for (const auto& [path, dos] : handed) record.Folder(path, dos);
    ASSERT_EQ(record.size(), handed.size());
    for (std::size_t f = 0; f < handed.size(); ++f) {
      std::string host;
      for (const std::string& n : handed[f].first) host += n + "/";
      EXPECT_EQ(record.HostPath(f), host) << f;
      if (names) {
        EXPECT_EQ(record.DosPath(f), handed[f].second) << f;
      }
    }
  }
}

}  // namespace
}  // namespace dov
