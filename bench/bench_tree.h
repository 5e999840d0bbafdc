// What the benchmark drivers share: making a users tree on the disk, and
// the peak memory of the process. Header only, beside the drivers, so that
// a driver built against another revision's sources still finds it.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace dov::bench {

namespace fs = std::filesystem;

inline bool WriteWhole(const fs::path& file, const std::string& bytes) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// File i: mostly names that fit 8.3 (f000123.txt), every fifth a long name.
inline void FileName(long i, char* name, std::size_t size) {
  if (i % 5 == 4)
    std::snprintf(name, size, "Report for customer %06ld.docx", i);
  else
    std::snprintf(name, size, "f%06ld.txt", i);
}

// Makes root/index.cfg (with statusText on its second line) and
// root/kestrum/users with files files spread over dirs folders (top folders
// with subfolders below them, sizes 0 to 99 bytes) and an index.dat of
// records records, one for each of the first records short names. 0 when it
// is made.
inline int MakeUsersTree(const fs::path& root, long files, long dirs, long records,
                         const std::string& statusText) {
  const fs::path users = root / "kestrum" / "users";
  fs::create_directories(users);
  if (!WriteWhole(root / "index.cfg", "kestrum\\users\r\n" + statusText + "\r\n")) return 1;
  // Top folders with subfolders below them: dirs folders in all.
  const long top = dirs / 100 > 0 ? dirs / 100 : 1;
  std::vector<fs::path> folders;
  for (long t = 0; t < top && static_cast<long>(folders.size()) < dirs; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "user%03ld", t);
    folders.push_back(users / name);
  }
  for (long d = 0; static_cast<long>(folders.size()) < dirs; ++d) {
    char name[32];
    std::snprintf(name, sizeof name, "dir%05ld", d);
    folders.push_back(folders[static_cast<std::size_t>(d % top)] / name);
  }
  for (const fs::path& folder : folders) fs::create_directories(folder);

  // File i goes into folder i % dirs; the folders are shared out among a
  // few threads.
  std::atomic<long> next{0};
  std::atomic<bool> failed{false};
  const std::string bytes(100, 'x');
  auto work = [&] {
    char name[64];
    for (long d = next++; d < static_cast<long>(folders.size()) && !failed; d = next++) {
      const int dir = ::open(folders[static_cast<std::size_t>(d)].c_str(), O_DIRECTORY | O_RDONLY);
      if (dir < 0) {
        failed = true;
        return;
      }
      for (long i = d; i < files; i += static_cast<long>(folders.size())) {
        FileName(i, name, sizeof name);
        const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), static_cast<std::size_t>(i % 100)) < 0) {
          failed = true;
          if (fd >= 0) ::close(fd);
          break;
        }
        ::close(fd);
      }
      ::close(dir);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  if (failed) {
    std::fprintf(stderr, "cannot make the tree: %s\n", std::strerror(errno));
    return 1;
  }
  // Record n is the one that the description editor would write for the
  // file f<n>.txt: its key is the file line's first 12 characters.
  std::string dat;
  dat.reserve(static_cast<std::size_t>(records) * 70);
  for (long n = 0; n < records; ++n) {
    char record[96];
    std::snprintf(record, sizeof record, "F%06ld  TXT    %-52s\r\n", n,
                  ("description of file " + std::to_string(n)).c_str());
    dat += record;
  }
  return WriteWhole(users / "index.dat", dat) ? 0 : 1;
}

// Makes root/index.cfg and an empty root/kestrum/users; 0 when made.
inline int MakeUsersRoot(const fs::path& root, const std::string& statusText) {
  const fs::path users = root / "kestrum" / "users";
  fs::create_directories(users);
  if (!WriteWhole(root / "index.cfg", "kestrum\\users\r\n" + statusText + "\r\n")) return 1;
  return WriteWhole(users / "index.dat", "") ? 0 : 1;
}

// Empty files in the open folder dir, named by name(i) for i from 0 to
// count - 1; false when one cannot be made.
template <typename Name>
bool MakeFiles(int dir, long count, Name name) {
  for (long i = 0; i < count; ++i) {
    const int fd = ::openat(dir, name(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
  }
  return true;
}

// A chain of levels folders, each inside the one before and holding
// filesEach files (its path is far longer than the longest path of the
// host: every folder is made relative to the one above it).
inline int MakeChain(const fs::path& root, long levels, long filesEach,
                     const std::string& statusText) {
  if (MakeUsersRoot(root, statusText) != 0) return 1;
  int dir = ::open((root / "kestrum" / "users").c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  for (long level = 0; level < levels && dir >= 0; ++level) {
    char name[32];
    std::snprintf(name, sizeof name, "level%04ld", level);
    if (::mkdirat(dir, name, 0755) != 0 && errno != EEXIST) break;
    const int next = ::openat(dir, name, O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    ::close(dir);
    dir = next;
    if (dir >= 0 &&
        !MakeFiles(dir, filesEach, [](long i) { return "f" + std::to_string(i) + ".txt"; }))
      break;
    if (level + 1 == levels) {
      ::close(dir);
      return 0;
    }
  }
  if (dir >= 0) ::close(dir);
  std::fprintf(stderr, "cannot make the chain: %s\n", std::strerror(errno));
  return 1;
}

// top folders of sub folders each, every one of them with filesEach files.
inline int MakeGrid(const fs::path& root, long top, long sub, long filesEach,
                    const std::string& statusText) {
  if (MakeUsersRoot(root, statusText) != 0) return 1;
  const fs::path users = root / "kestrum" / "users";
  std::atomic<long> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    char name[32];
    for (long t = next++; t < top && !failed; t = next++) {
      std::snprintf(name, sizeof name, "user%03ld", t);
      const fs::path user = users / name;
      fs::create_directories(user);
      for (long s = 0; s < sub && !failed; ++s) {
        std::snprintf(name, sizeof name, "dir%04ld", s);
        const fs::path folder = user / name;
        fs::create_directories(folder);
        const int dir = ::open(folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        if (dir < 0 ||
            !MakeFiles(dir, filesEach, [](long i) { return "f" + std::to_string(i) + ".txt"; }))
          failed = true;
        if (dir >= 0) ::close(dir);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  if (failed) std::fprintf(stderr, "cannot make the folders: %s\n", std::strerror(errno));
  return failed ? 1 : 0;
}

// One folder of files names, each name nameLength bytes long.
inline int MakeLongNames(const fs::path& root, long files, long nameLength,
                         const std::string& statusText) {
  if (MakeUsersRoot(root, statusText) != 0) return 1;
  const fs::path folder = root / "kestrum" / "users" / "names";
  fs::create_directories(folder);
  const int dir = ::open(folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  const std::size_t length = static_cast<std::size_t>(nameLength > 12 ? nameLength : 12);
  const bool made = dir >= 0 && MakeFiles(dir, files, [&](long i) {
                      char number[32];
                      std::snprintf(number, sizeof number, "%08ld.txt", i);
                      return std::string(length - 12, 'n') + number;
                    });
  if (dir >= 0) ::close(dir);
  if (!made) std::fprintf(stderr, "cannot make the names: %s\n", std::strerror(errno));
  return made ? 0 : 1;
}

// The peak memory of the process so far, in KiB.
inline long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace dov::bench
