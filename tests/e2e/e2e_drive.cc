/*
 * Makes the drive folders that whole runs work on: a small one written from a fixed table, or a
 * copy of an existing tree. Both set modification times only after all content is in place, files
 * during a walk of the tree and folders from a list afterwards. Failed writes and time calls
 * throw, so a test does not go on with a half-made drive. ScratchDir owns the temporary folder
 * such a drive can be put in.
 */
#include "e2e/e2e_drive.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace dov::e2e {

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A record as the description input writes it: the 13 characters shown at
// the start of the entry's row, three blanks, the 52-character field.
std::string Record(std::string_view shown, std::string_view text) {
  // Resizing pads short text and cuts long text, so a record is 13 + 3 + 52 characters plus CR LF,
  // 70 bytes, whatever is passed in.
  std::string r(shown);
  r.resize(13, ' ');
  r += "   ";
  std::string field(text);
  field.resize(52, ' ');
  return r + field + "\r\n";
}

void SetTime(const fs::path& path, time_t when) {
  // Access and modification time get the same whole second; a symbolic link is stamped itself, not
  // its target.
  const timespec times[2] = {{when, 0}, {when, 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("cannot set the time of " + path.string());
}

time_t TimeOf(const fs::path& path) {
  // lstat reads a link's own time, to match SetTime.
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path.string());
  return st.st_mtime;
}

}  // namespace

void MakeTinyDrive(const fs::path& root) {
  Write(root / "index.cfg", std::string("# settings of the test drive\r\nkestrum\\users\r\n  ") +
                                kTinyStatus + "  \r\n");
  const fs::path users = root / "kestrum" / "users";
  struct File {
    const char* path;
    std::size_t size;
  };
  const std::vector<File> files = {
      {"anna/notes.txt", 25},
      {"anna/Report 2026.docx", 12345},
      {"anna/Mail/inbox.mbox", 440},
      {"anna/Mail/Sent Items.mbox", 1024},
      {"bram/todo.txt", 77},
      {"bram/src/main.c", 2048},
      {"bram/src/Makefile", 300},
      {"bram/src/README", 91},
      {"chris/budget.xls", 9000},
      {"chris/Tax Return 2025.pdf", 65536},
      {"chris/caf\xc3\xa9.txt", 12},
      {"dora/plan.txt", 5},
      {"dora/Projects/check.txt", 64},
      {"eve/a.txt", 1},
      {"eve/b.txt", 22},
      {"eve/c.txt", 333},
      {"eve/d.txt", 4444},
      {"eve/e.txt", 55555},
      {"eve/f.txt", 6},
      {"eve/g.txt", 77},
      {"eve/h.txt", 888},
      {"eve/i.txt", 9999},
      {"eve/j.txt", 10},
      {"eve/k.txt", 111},
      {"eve/l.txt", 1212},
      {"eve/m.txt", 13},
      {"eve/n.txt", 14},
      {"eve/o.txt", 15},
      {"eve/p.txt", 16},
      {"eve/q.txt", 17},
      {"eve/r.txt", 18},
      {"eve/s.txt", 19},
  };
  // The content is filler: names and sizes are what the table fixes.
  for (const File& f : files) Write(users / f.path, std::string(f.size, 'x'));
  Write(users / "index.dat", Record("NOTES    TXT", "Anna's meeting notes") +
                                 Record("ANNA\\", "Home of Anna") +
                                 Record("K        TXT", "Eve's file k, shown after PgDn"));

  // One fixed time for everything, folders last (writing into a folder
  // changes its time).
  struct tm t {};
  // tm_year counts from 1900 and tm_mon from 0, so this is 14 March 2026, 09:26 local time. With
  // tm_isdst at -1, mktime works out daylight saving itself, and the wall clock time holds in any
  // zone.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 14;
  t.tm_hour = 9;
  t.tm_min = 26;
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  std::vector<fs::path> dirs;
  // The walk does not visit root itself, whose own time is left alone.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory()) {
      dirs.push_back(it->path());
    } else {
      SetTime(it->path(), when);
    }
  }
  for (auto d = dirs.rbegin(); d != dirs.rend(); ++d) SetTime(*d, when);
}

void CopyDrive(const fs::path& from, const fs::path& to) {
  // As the target exists, the contents of from land directly in it; files already there under the
  // same name are replaced.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::vector<std::pair<fs::path, time_t>> dirs;
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator();
       ++it) {
    // Rebases the path: from/kestrum/users becomes to/kestrum/users.
    fs::path target = to / fs::relative(it->path(), from);
    // is_directory follows links, hence the second test: a link to a folder is stamped at once,
    // not put in the folder list.
    if (it->is_directory() && !it->is_symlink()) {
      dirs.emplace_back(target, TimeOf(it->path()));
    } else {
      SetTime(target, TimeOf(it->path()));
    }
  }
  for (auto d = dirs.rbegin(); d != dirs.rend(); ++d) SetTime(d->first, d->second);
}

ScratchDir::ScratchDir() {
  // mkdtemp replaces the six X's in place, so the string must be writable and is stored only after
  // the call.
  std::string pattern = (fs::temp_directory_path() / "dovralin-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do; a folder that cannot be removed is left behind.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace dov::e2e
