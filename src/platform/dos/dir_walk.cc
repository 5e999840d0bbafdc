#include "platform/dos/dir_walk.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace dov {

DirWalk::DirWalk(std::shared_ptr<Folder> start, Reader reader, int threads)
    : reader_(std::move(reader)), start_(std::move(start)) {
  pooled_ = threads > 0;
  for (int i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // as many as the system gives; none is the plain walk
    }
  }
}

DirWalk::~DirWalk() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  workReady_.notify_all();
  for (std::thread& t : threads_) t.join();
#if defined(__GLIBC__)
  // Each thread's allocations came from an arena of its own, which keeps
  // the room of the folders it read after they were written and freed: it
  // goes back to the system now, before index building goes on.
  if (!threads_.empty()) ::malloc_trim(0);
#endif
}

int DirWalk::ThreadsToUse() {
  if (const char* setting = std::getenv("DOVRALIN_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(setting, &end, 10);
    if (end != setting && *end == '\0' && n >= 1 && n <= 64) return static_cast<int>(n);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min(cores, 8u));
}

DirWalk::Folder* DirWalk::Next() {
  std::shared_ptr<Folder> next;
  if (!started_) {
    started_ = true;
    next = start_;
  } else {
    if (current_) {
      // Its subfolders come next, each with everything below it.
      current_->data.reset();
      if (!current_->subfolders.empty())
        frames_.push_back(Frame{std::move(current_->subfolders), 0});
      current_.reset();
    }
    while (!frames_.empty() && frames_.back().next == frames_.back().folders.size())
      frames_.pop_back();
    if (frames_.empty()) return nullptr;
    Frame& frame = frames_.back();
    next = std::move(frame.folders[frame.next++]);
  }
  Take(*next);
  current_ = std::move(next);
  return current_.get();
}

void DirWalk::Take(Folder& folder) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (folder.state_ == Folder::State::kKnown || folder.state_ == Folder::State::kQueued) {
    // No thread has it: the writer reads it now.
    if (folder.state_ == Folder::State::kQueued) queue_.erase(&folder);
    folder.state_ = Folder::State::kReading;
    lock.unlock();
    Read(folder);
    lock.lock();
  }
  folderRead_.wait(lock, [&] { return folder.state_ == Folder::State::kRead; });
  if (folder.readAhead_) {
    --aheadFolders_;
    aheadBytes_ -= folder.dataBytes;
    workReady_.notify_all();  // room again
  }
  if (folder.failure_) {
    std::exception_ptr failure = std::exchange(folder.failure_, nullptr);
    lock.unlock();
    std::rethrow_exception(failure);
  }
}

void DirWalk::Read(Folder& folder) {
  try {
    reader_(folder);
  } catch (...) {
    folder.failure_ = std::current_exception();
    folder.subfolders.clear();
    folder.dataBytes = 0;
  }
  bool more = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    folder.state_ = Folder::State::kRead;
    if (folder.readAhead_) aheadBytes_ += folder.dataBytes;
    if (pooled_) {
      // The subfolders are known now: the threads may read them.
      try {
        for (std::size_t i = 0; i < folder.subfolders.size(); ++i) {
          Folder& sub = *folder.subfolders[i];
          sub.place_ = folder.place_;
          sub.place_.push_back(static_cast<std::uint32_t>(i));
          sub.state_ = Folder::State::kQueued;
          queue_.insert(&sub);
          more = true;
        }
      } catch (...) {  // no memory for the places: the folder fails instead
        for (const std::shared_ptr<Folder>& sub : folder.subfolders) queue_.erase(sub.get());
        folder.subfolders.clear();
        folder.failure_ = std::current_exception();
      }
    }
  }
  folderRead_.notify_all();
  if (more) workReady_.notify_all();
}

void DirWalk::Work() {
  // Signals are for the main thread; only faults of this thread stay here.
  sigset_t mask;
  sigfillset(&mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&mask, sig);
  pthread_sigmask(SIG_BLOCK, &mask, nullptr);

  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workReady_.wait(lock, [&] {
      return stop_ ||
             (!queue_.empty() && aheadFolders_ < kMaxAhead && aheadBytes_ < kMaxAheadBytes);
    });
    if (stop_) return;
    Folder& folder = **queue_.begin();
    queue_.erase(queue_.begin());
    folder.state_ = Folder::State::kReading;
    folder.readAhead_ = true;
    ++aheadFolders_;
    lock.unlock();
    Read(folder);
    lock.lock();
  }
}

}  // namespace dov
