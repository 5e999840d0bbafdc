// The mark is a record on the heap that one atomic pointer holds; whoever
// exchanges it out owns it, so the main thread replacing the mark and a
// handler running on any other thread never share a record. The handler
// never frees what it takes (the process is ending); the main thread closes
// and frees what it replaces.
#include "platform/host/signal_removal.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

namespace dov {
namespace {

struct Mark {
  int folder = -1;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  char name[NAME_MAX + 1] = {};
};

std::atomic<Mark*> gMark{nullptr};
static_assert(std::atomic<Mark*>::is_always_lock_free);

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
struct sigaction gPrevious[kSignalCount] = {};
bool gArmed = false;

// Async-signal-safe.
bool RemoveIfSame(const Mark& mark) {
  struct stat st;
  if (fstatat(mark.folder, mark.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_dev) != mark.device ||
      static_cast<std::uint64_t>(st.st_ino) != mark.inode)
    return false;
  return unlinkat(mark.folder, mark.name, 0) == 0;
}

void Release(Mark* mark) {
  if (mark == nullptr) return;
  close(mark->folder);
  delete mark;
}

extern "C" void OnSignalRemoving(int sig) {
  const int savedErrno = errno;
  if (Mark* mark = gMark.exchange(nullptr)) RemoveIfSame(*mark);
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == sig) sigaction(sig, &gPrevious[i], nullptr);
  // Blocked while this handler runs: delivered, with the handler given
  // back, as soon as it returns.
  raise(sig);
  errno = savedErrno;
}

}  // namespace

void ArmSignalRemoval() {
  if (gArmed) return;
  gArmed = true;
  struct sigaction act {};
  act.sa_handler = OnSignalRemoving;
  sigemptyset(&act.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kSignals[i], nullptr, &gPrevious[i]);
    if (gPrevious[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &act, nullptr);
  }
}

void MarkForSignalRemoval(int folderFd, std::string_view name, std::uint64_t device,
                          std::uint64_t inode) {
  Mark* mark = nullptr;
  if (folderFd >= 0) {
    if (!name.empty() && name.size() <= NAME_MAX) mark = new (std::nothrow) Mark;
    if (mark == nullptr) {
      close(folderFd);
    } else {
      mark->folder = folderFd;
      mark->device = device;
      mark->inode = inode;
      std::memcpy(mark->name, name.data(), name.size());
    }
  }
  Release(gMark.exchange(mark));
}

bool RemoveMarkedFile() {
  Mark* mark = gMark.exchange(nullptr);
  const bool removed = mark != nullptr && RemoveIfSame(*mark);
  Release(mark);
  return removed;
}

}  // namespace dov
