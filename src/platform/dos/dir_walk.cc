#include "platform/dos/dir_walk.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace dov {

namespace {

// Folders a thread takes at once, at most, when many are waiting.
constexpr std::size_t kBatch = 8;
// Data given back to a thread that it has not freed yet, at most; beyond
// that the writer frees it (the thread is not taking work).
constexpr std::size_t kReturnedBytes = 1u << 20;

}  // namespace

void DirWalk::Folder::Hold(std::size_t bytes) {
  if (walk_ == nullptr) {
    held_ = bytes;
    return;
  }
  std::unique_lock<std::mutex> lock(walk_->mutex_);
  walk_->HoldLocked(lock, *this, bytes);
}

DirWalk::DirWalk(std::shared_ptr<Folder> start, Reader reader, int threads, std::size_t capBytes)
    : reader_(std::move(reader)), capBytes_(capBytes), start_(std::move(start)) {
  pooled_ = threads > 0;
  workers_.resize(static_cast<std::size_t>(std::max(threads, 0)));
  for (int i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this, i] { Work(i); });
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
  roomReady_.notify_all();
  for (std::thread& t : threads_) t.join();
  workers_.clear();
#if defined(__GLIBC__)
  // Each thread's allocations came from an arena of its own, which keeps
  // the room of the folders it read after they were freed: it goes back to
  // the system now, before index building goes on.
  if (!threads_.empty()) ::malloc_trim(0);
#endif
}

std::size_t DirWalk::PeakAheadBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return peakAheadBytes_;
}

bool DirWalk::WorkReady() const {
  return !queue_.empty() && aheadFolders_ < kMaxAhead && aheadBytes_ < capBytes_;
}

void DirWalk::RoomMade() {
  if (holding_ > 0) roomReady_.notify_all();
  // A waiting thread is woken once a quarter of the room is free, so that
  // it has more than one folder to read when it wakes.
  if (idle_ > 0 && !queue_.empty() && aheadFolders_ + kMaxAhead / 4 <= kMaxAhead &&
      aheadBytes_ + capBytes_ / 4 <= capBytes_)
    workReady_.notify_one();
}

DirWalk::Folder* DirWalk::Next() {
  std::shared_ptr<Folder> next;
  std::unique_ptr<FolderData> done;
  int doneBy = -1;
  std::size_t doneBytes = 0;
  if (!started_) {
    started_ = true;
    next = start_;
  } else {
    if (current_) {
      // Its subfolders come next, each with everything below it.
      done = std::move(current_->data);
      doneBy = current_->reader_;
      doneBytes = current_->dataBytes;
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
  Take(next, std::move(done), doneBy, doneBytes);
  current_ = std::move(next);
  return current_.get();
}

void DirWalk::Take(const std::shared_ptr<Folder>& next, std::unique_ptr<FolderData> done,
                   int doneBy, std::size_t doneBytes) {
  Folder& folder = *next;
  std::unique_ptr<FolderData> freeHere;
  std::vector<std::unique_ptr<FolderData>> freeAlso;
  std::unique_lock<std::mutex> lock(mutex_);
  if (done) {
    if (doneBy >= 0) {
      Worker& worker = workers_[static_cast<std::size_t>(doneBy)];
      if (worker.returnedBytes + doneBytes > kReturnedBytes) {
        freeAlso.swap(worker.returned);
        worker.returnedBytes = 0;
        freeHere = std::move(done);
      } else {
        worker.returned.push_back(std::move(done));
        worker.returnedBytes += doneBytes;
      }
    } else {
      freeHere = std::move(done);
    }
  }
  const Folder::State state = folder.state_.load();
  bool readHere = false;
  if (state == Folder::State::kKnown || state == Folder::State::kQueued) {
    // No thread has it: the writer reads it now.
    if (state == Folder::State::kQueued) queue_.erase(next);
    folder.state_ = Folder::State::kReading;
    readHere = true;
  } else if (state == Folder::State::kTaken) {
    Folder::State taken = Folder::State::kTaken;
    if (folder.state_.compare_exchange_strong(taken, Folder::State::kReading)) {
      // Taken with others and not started yet: the writer reads it instead.
      folder.readAhead_ = false;
      folder.reader_ = -1;
      folder.walk_ = nullptr;
      --aheadFolders_;
      RoomMade();
      readHere = true;
    }
  }
  if (readHere) {
    lock.unlock();
    freeHere.reset();
    freeAlso.clear();
    Read(folder);
    lock.lock();
  } else if (folder.state_.load() != Folder::State::kRead) {
    if (folder.readAhead_) {
      // The folder the writer waits for is the writer's: it no longer
      // counts against the room of the pool.
      folder.readAhead_ = false;
      --aheadFolders_;
      aheadBytes_ -= folder.held_;
      RoomMade();
    }
    awaited_ = &folder;
    lock.unlock();
    freeHere.reset();
    freeAlso.clear();
    lock.lock();
    folderRead_.wait(lock, [&] { return folder.state_.load() == Folder::State::kRead; });
    awaited_ = nullptr;
  }
  if (folder.readAhead_) {
    folder.readAhead_ = false;
    --aheadFolders_;
    aheadBytes_ -= folder.held_;
    RoomMade();
  }
  if (folder.failure_) {
    std::exception_ptr failure = std::exchange(folder.failure_, nullptr);
    lock.unlock();
    std::rethrow_exception(failure);
  }
}

void DirWalk::HoldLocked(std::unique_lock<std::mutex>& lock, Folder& folder, std::size_t bytes) {
  if (folder.readAhead_ && bytes > folder.held_) {
    while (folder.readAhead_ && !stop_ && aheadBytes_ - folder.held_ + bytes > capBytes_) {
      ++holding_;
      roomReady_.wait(lock);
      --holding_;
    }
  }
  if (folder.readAhead_) {
    aheadBytes_ = aheadBytes_ - folder.held_ + bytes;
    peakAheadBytes_ = std::max(peakAheadBytes_, aheadBytes_);
    if (bytes < folder.held_) RoomMade();
  }
  folder.held_ = bytes;
}

void DirWalk::Read(Folder& folder) {
  try {
    reader_(folder);
  } catch (...) {
    folder.failure_ = std::current_exception();
    folder.subfolders.clear();
    folder.data.reset();
    folder.dataBytes = 0;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  HoldLocked(lock, folder, folder.dataBytes);
  Publish(folder);
}

void DirWalk::Publish(Folder& folder) {
  if (pooled_) {
    // The subfolders are known now: the threads may read them.
    try {
      for (std::size_t i = 0; i < folder.subfolders.size(); ++i) {
        const std::shared_ptr<Folder>& sub = folder.subfolders[i];
        sub->place_.reserve(folder.place_.size() + 1);
        sub->place_ = folder.place_;
        sub->place_.push_back(static_cast<std::uint32_t>(i));
        sub->state_ = Folder::State::kQueued;
        queue_.insert(sub);
      }
    } catch (...) {  // no memory for the places: the folder fails instead
      for (const std::shared_ptr<Folder>& sub : folder.subfolders) {
        if (sub->state_.load() == Folder::State::kQueued) queue_.erase(sub);
        sub->state_ = Folder::State::kKnown;
      }
      folder.subfolders.clear();
      folder.failure_ = std::current_exception();
    }
  }
  folder.state_ = Folder::State::kRead;
  if (awaited_ == &folder) folderRead_.notify_one();
  // A thread that publishes goes on to take work itself; the writer wakes
  // one thread for the new folders.
  if (folder.reader_ < 0 && idle_ > 0 && WorkReady()) workReady_.notify_one();
}

void DirWalk::Work(int index) {
  // Signals are for the main thread; only faults of this thread stay here.
  sigset_t mask;
  sigfillset(&mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&mask, sig);
  pthread_sigmask(SIG_BLOCK, &mask, nullptr);

  const std::size_t threads = workers_.size();
  Worker& worker = workers_[static_cast<std::size_t>(index)];
  std::vector<std::shared_ptr<Folder>> batch;
  std::vector<std::unique_ptr<FolderData>> returned;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!stop_ && !WorkReady()) {
      ++idle_;
      workReady_.wait(lock, [&] { return stop_ || WorkReady(); });
      --idle_;
    }
    if (stop_) return;
    const std::size_t want = std::clamp<std::size_t>(queue_.size() / (threads + 1), 1, kBatch);
    while (batch.size() < want && WorkReady()) {
      auto first = queue_.begin();
      std::shared_ptr<Folder> folder = std::move(queue_.extract(first).value());
      folder->state_ = Folder::State::kTaken;
      folder->readAhead_ = true;
      folder->reader_ = index;
      folder->walk_ = this;
      folder->held_ = 0;
      ++aheadFolders_;
      batch.push_back(std::move(folder));
    }
    // More to read than this thread takes: the next waiting thread goes on.
    if (idle_ > 0 && WorkReady()) workReady_.notify_one();
    returned.swap(worker.returned);
    worker.returnedBytes = 0;
    lock.unlock();
    returned.clear();  // freed on the thread that made them
    for (std::shared_ptr<Folder>& folder : batch) {
      Folder::State taken = Folder::State::kTaken;
      if (folder->state_.compare_exchange_strong(taken, Folder::State::kReading)) Read(*folder);
      folder.reset();
    }
    batch.clear();
    lock.lock();
  }
}

}  // namespace dov
