// The interpreter's listing on a large tree, for bench/listing_vs_ls.sh.
//
//   dir_tool make ROOT FILES DIRS
//       makes ROOT/kestrum/users with FILES files spread evenly over DIRS
//       folders (50 user folders with subfolders below them); every fifth
//       file has a long name, as users' files do
//   dir_tool run ROOT
//       runs "dir /ogn/s > sdir.txt" in ROOT/kestrum/users and prints the
//       seconds it took and the listing's size
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "platform/dos/command_shell.h"
#include "platform/dos/drive.h"
#include "platform/host/real_file_system.h"
#include "platform/pc/key_traps.h"
#include "platform/pc/screen.h"

namespace fs = std::filesystem;

namespace {

int Make(const fs::path& root, long files, long dirs) {
  const fs::path users = root / "kestrum" / "users";
  std::vector<fs::path> folders;
  const long top = std::min(50L, dirs);
  for (long t = 0; t < top; ++t) folders.push_back(users / ("user" + std::to_string(t)));
  for (long d = 0; static_cast<long>(folders.size()) < dirs; ++d) {
    const fs::path& parent = folders[static_cast<std::size_t>(d % top)];
    folders.push_back(
        parent / (d % 3 == 0 ? "Project folder " + std::to_string(d) : "dir" + std::to_string(d)));
  }
  for (const fs::path& f : folders) fs::create_directories(f);
  for (long i = 0; i < files; ++i) {
    const fs::path& folder = folders[static_cast<std::size_t>(i % dirs)];
    char name[64];
    if (i % 5 == 4)
      std::snprintf(name, sizeof name, "Report for customer %06ld.docx", i);
    else
      std::snprintf(name, sizeof name, "f%06ld.txt", i);
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      std::perror(name);
      return 1;
    }
    const std::string body(static_cast<std::size_t>(i % 200), 'x');
    if (::write(fd, body.data(), body.size()) < 0) std::perror(name);
    ::close(fd);
  }
  return 0;
}

int Run(const fs::path& root) {
  dov::RealFileSystem disk(root);
  dov::Drive drive(disk);
  dov::Screen screen;
  dov::KeyTraps traps;
  dov::DosShell shell(drive, screen, traps);
  shell.SetListingThreads(dov::ListingThreads(std::getenv("DOVRALIN_THREADS")));
  if (!drive.ChangeDir("kestrum\\users")) {
    std::fprintf(stderr, "no kestrum\\users below %s\n", root.c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  shell.RunCommand("dir /ogn/s > sdir.txt");
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("seconds %.3f\n", took.count());
  std::printf("listing_bytes %lld\n",
              static_cast<long long>(fs::file_size(root / "kestrum/users/sdir.txt")));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 5) return Make(argv[2], std::atol(argv[3]), std::atol(argv[4]));
  if (mode == "run" && argc == 3) return Run(argv[2]);
  std::fprintf(stderr, "usage: dir_tool make ROOT FILES DIRS | dir_tool run ROOT\n");
  return 2;
}
