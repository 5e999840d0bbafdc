// The folders of a recursive listing in the order the listing shows them:
// each folder, then each of its subfolders with everything below it, in
// the order of its own listing. The folders are read ahead on a pool of
// threads while the one thread that writes the listing takes them in that
// order.
//
// A folder is read by the Reader, which the listing gives: it fills in the
// folder's data (what the listing writes for it) and its subfolders. A
// folder is known once its parent is read; the known folders wait in one
// queue, a heap on their places, and a pool thread takes the first. A
// folder's place is the list of its positions among its parent's
// subfolders from the start down; places compare as words in a dictionary,
// which is the listing's order, so the folders the writer needs soonest
// are read first.
//
// Memory: one budget counts what the pool holds for folders the writer has
// not taken yet: the folders (at most kMaxAhead) and their bytes (at most
// the cap: what a Reader declares with Folder::Hold while it reads, then
// the folder's dataBytes). A thread takes a folder only while both have
// room, and a Hold that would pass the cap waits. The room goes to the
// first folder in listing order: a folder waits while one before it waits,
// so that later folders do not take bit by bit the room it needs whole. The
// folder the writer waits for is exempt: its reader gives back what it
// counts and goes on. The writer reads a folder itself when no thread has
// taken it, and keeps the first subfolder of such a folder for itself (it
// is the writer's next: a chain of folders is the plain walk, not a
// hand-off a folder). With no threads at all (none asked for, none that
// could be started) it reads every folder when it comes to it: the plain
// walk. No more threads are started than there are processors.
// What the listing's reads hold: folder_reader.cc.
//
// A Reader may share the work of one large folder out in parts
// (Folder::Share): the threads that have nothing else to do, or that wait
// for room, run parts, the reading thread too, and the read goes on once
// every part has returned.
//
// Freeing: what a pool thread allocated is freed on that thread (freed on
// another, it takes the allocating thread's arena from it, the allocator's
// lock: 200,000 folders of one file on 15 threads took 1.33x the time).
// The writer gives a folder's data back to the thread that read it and the
// folder to the thread that made it, 32 at a time; a thread frees what it
// was given when it takes its next folder, and what a thread that takes no
// work leaves past 1 MiB or kMaxAhead folders the writer frees itself. Data
// of kFreeHereBytes or more the writer frees at once: a few large frees cost
// little anywhere, and held for a thread that may take no more work they
// would sit beside a listing that is held whole (a million files in folders
// of 1,000 peaked at up to 67 MiB with them given back, 56 without).
//
// Threads and what they share. One mutex, mutex_, guards the queue, the
// folders waiting for room, the jobs shared out, what was given back to
// each thread (returned_) and stop_ (the header marks them); it is taken
// by trying a while before sleeping. The budget's counts, queued_, idle_
// and holding_ are atomics changed under the lock, but for the writer's
// Give, which takes from the budget without it; awaited_ is the writer's
// alone to change. A folder's state says who owns its plain fields (data,
// subfolders, walk_, ahead_, held_, failure_, reader_):
//   kKnown    its parent is read (place_, maker_ and path are set and stay
//             so); nobody owns the rest. A pool thread (under the lock, as
//             it takes it from the queue) or the writer (without it, as it
//             comes to it) owns it by moving it to kReading; the
//             compare-exchange decides, and the other passes it over. (A
//             first subfolder the writer keeps is in no queue.)
//   kReading  that thread's alone, which reads it. Its budget (ahead_,
//             held_) changes under the lock.
//   kRead     the writer's. The reader stores kRead last, and the writer
//             loads it before it touches the folder, so it sees the read.
//             Once written, it is given back as above.
// No wake-up is lost. The idle threads wait on work_, the threads in Hold
// on room_, a sharing thread on parts_, each under the lock for a
// condition that changes under the lock and is notified after the change:
// a folder queued, parts shared or taken, room made, stop. The writer
// changes two things without the lock and orders them against the waiting
// threads by their counts (all atomics sequentially consistent):
//  - Give takes from the budget, then looks at idle_ and holding_; a
//    waiting thread counts itself under the lock before it looks at the
//    room. So either that thread sees the room, or Give sees the thread
//    and takes the lock to wake it.
//  - To wait for a folder, the writer stores awaited_, then looks at
//    holding_ (and wakes room_ under the lock if a thread waits there, so
//    that the folder's reader sees it is exempt), then waits on the
//    folder's state with std::atomic::wait. The reader stores kRead, then
//    loads awaited_ and notifies if it is that folder. Either the writer
//    sees kRead, or the reader sees awaited_; wait itself returns at once
//    if the state changed before it sleeps.
// No deadlock, even when every thread waits for room. The writer never
// waits for room: it waits only for a folder in kReading, and that
// folder's reader never waits for good. It is exempt (Hold looks at
// awaited_ before and during every wait for room), a thread in Hold that
// runs parts of a shared job comes back, parts never wait, and a sharing
// thread waits only for the helpers of its parts. So the writer always
// gets its folder, and every folder it takes gives its room back; the
// first folder waiting for room gets it first, or becomes exempt once the
// writer comes to it, and then the next one goes.
//
// A Reader may be called on several threads at once, each call with its own
// folder. An exception that a read throws is thrown again by Next when the
// writer comes to that folder. Stopping the walk (destroying it) lets every
// thread finish the folder it is reading and joins them. The threads block
// every signal but the faults of their own, so that signals reach the main
// thread.
#include "platform/dos/dir_walk.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <system_error>
#include <utility>

namespace dov {

namespace {

// What the writer gives back to a pool thread at once, and the most a
// thread may leave unfreed.
constexpr std::size_t kHandEvery = 32;
constexpr std::size_t kMaxReturnedBytes = 1u << 20;
// A folder's data of this many bytes or more is freed on the writer.
constexpr std::size_t kFreeHereBytes = 4096;

// Takes the lock, trying a while before sleeping: the walk holds it for a
// short time, and a thread put to sleep on it and woken costs far more.
std::unique_lock<std::mutex> Lock(std::mutex& mutex) {
  for (int i = 0; i < 50; ++i) {
    if (mutex.try_lock()) return std::unique_lock<std::mutex>(mutex, std::adopt_lock);
#if defined(__x86_64__) || defined(__i386__)
    for (int j = 0; j < 8; ++j) __builtin_ia32_pause();
#endif
  }
  return std::unique_lock<std::mutex>(mutex);
}

}  // namespace

void DirWalk::Budget::Change(std::size_t from, std::size_t to) {
  if (to >= from) {
    peak_ = std::max(peak_, bytes_ += to - from);
  } else {
    bytes_ -= from - to;
  }
}

void DirWalk::Budget::Give(std::size_t bytes, std::size_t folders) {
  bytes_ -= bytes;
  folders_ -= folders;
}

DirWalk::DirWalk(std::shared_ptr<Folder> start, Reader reader, int threads, std::size_t capBytes,
                 const StartThread& startThread)
    : reader_(std::move(reader)), budget_(kMaxAhead, capBytes), start_(std::move(start)) {
  // No more threads than processors: the others would only wait for them.
  const std::size_t wanted =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 0)),
                            std::max(std::thread::hardware_concurrency(), 1u));
  threads_.reserve(wanted);
  returned_.resize(wanted);
  toReturn_.resize(wanted);
  for (std::size_t i = 0; i < wanted; ++i) {
    const auto work = [this, i] { Work(static_cast<int>(i)); };
    try {
      threads_.push_back(startThread ? startThread(work) : std::thread(work));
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
  work_.notify_all();
  room_.notify_all();
  for (std::thread& t : threads_) t.join();
}

std::size_t DirWalk::PeakAheadBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return budget_.Peak();
}

void DirWalk::Work(int index) {
  // Signals are for the main thread; only faults of this thread stay here.
  sigset_t mask;
  sigfillset(&mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&mask, sig);
  pthread_sigmask(SIG_BLOCK, &mask, nullptr);

  std::shared_ptr<Folder> folder;
  Run known;
  std::unique_lock<std::mutex> lock = Lock(mutex_);
  for (;;) {
    ++idle_;
    work_.wait(lock, [&] { return stop_ || !shared_.empty() || WorkReady(); });
    --idle_;
    if (stop_) return;
    if (Help(lock)) continue;  // parts of a folder that another thread reads go first
    std::shared_ptr<Folder> next = Pop();
    std::uint32_t state = Folder::kKnown;
    if (!next->state_.compare_exchange_strong(state, Folder::kReading)) continue;  // the writer's
    next->walk_ = this;
    next->ahead_ = true;
    next->reader_ = index;
    budget_.TakeFolder();
    if (idle_ > 0 && WorkReady()) work_.notify_one();  // more to read: the next thread goes on
    Returned given = std::exchange(returned_[static_cast<std::size_t>(index)], {});
    lock.unlock();
    given = {};                // freed on the thread that allocated it,
    folder = std::move(next);  // and the one before let go, without the lock
    Read(*folder, known, index);
    lock = Lock(mutex_);
    Hold(lock, *folder, folder->dataBytes);
    Publish(*folder, known);
  }
}

std::shared_ptr<DirWalk::Folder> DirWalk::Pop() {
  std::pop_heap(queue_.begin(), queue_.end(), Later{});
  Run& run = queue_.back();
  std::shared_ptr<Folder> folder = std::move(run.folders[run.next++]);
  if (run.next == run.folders.size()) {
    queue_.pop_back();
  } else {
    run.place.back() = static_cast<std::uint32_t>(run.next);
    std::push_heap(queue_.begin(), queue_.end(), Later{});
  }
  --queued_;
  return folder;
}

void DirWalk::Read(Folder& folder, Run& known, int reader) {
  known = Run{};
  try {
    reader_(folder);
    if (folder.walk_ != nullptr) {
      for (std::size_t i = 0; i < folder.subfolders.size(); ++i) {
        Folder& sub = *folder.subfolders[i];
        sub.place_.reserve(folder.place_.size() + 1);
        sub.place_ = folder.place_;
        sub.place_.push_back(static_cast<std::uint32_t>(i));
        sub.maker_ = reader;
      }
      known.folders = folder.subfolders;
      known.place = folder.place_;
      known.place.push_back(0);
    }
  } catch (...) {
    folder.failure_ = std::current_exception();
    folder.subfolders.clear();
    folder.data.reset();
    folder.dataBytes = 0;
    known = Run{};
  }
}

void DirWalk::Folder::Hold(std::size_t bytes) {
  if (walk_ == nullptr || !ahead_) {
    held_ = bytes;
    return;
  }
  std::unique_lock<std::mutex> lock(walk_->mutex_);
  walk_->Hold(lock, *this, bytes);
}

void DirWalk::Hold(std::unique_lock<std::mutex>& lock, Folder& folder, std::size_t bytes) {
  const auto exempt = [&] {
    if (!folder.ahead_ || awaited_.load() != &folder) return false;
    // The writer waits for it: its room is the writer's, not the pool's.
    folder.ahead_ = false;
    budget_.Give(folder.held_, 1);
    RoomMade();
    return true;
  };
  if (folder.ahead_ && bytes > folder.held_ && !exempt() &&
      (!budget_.Fits(bytes - folder.held_) || EarlierWaits(folder))) {
    ++holding_;
    waiting_.push_back(&folder);
    while (!stop_ && !exempt() && (!budget_.Fits(bytes - folder.held_) || EarlierWaits(folder))) {
      if (!Help(lock)) room_.wait(lock);
    }
    std::erase(waiting_, &folder);
    --holding_;
    if (!waiting_.empty()) room_.notify_all();  // the next one may go now
  }
  if (folder.ahead_) {
    budget_.Change(folder.held_, bytes);
    if (bytes < folder.held_) RoomMade();
  }
  folder.held_ = bytes;
}

bool DirWalk::EarlierWaits(const Folder& folder) const {
  for (const Folder* other : waiting_)
    if (other != &folder && other->place_ < folder.place_) return true;
  return false;
}

void DirWalk::Publish(Folder& folder, Run& known) {
  const std::size_t more = known.folders.size() - known.next;
  if (more > 0) {
    try {
      // The subfolders are known now: the threads may read them.
      queue_.push_back(std::move(known));
      std::push_heap(queue_.begin(), queue_.end(), Later{});
      queued_ += more;
    } catch (...) {  // no memory for the queue: the folder fails instead
      folder.subfolders.clear();
      folder.failure_ = std::current_exception();
    }
  }
  folder.state_ = Folder::kRead;
  if (awaited_.load() == &folder) folder.state_.notify_one();
  if (more > 0 && idle_ > 0 && WorkReady()) work_.notify_one();
}

void DirWalk::RoomMade() {
  if (holding_ > 0) room_.notify_all();
  if (idle_ > 0 && WorkReady() && budget_.RoomToWake()) work_.notify_one();
}

void DirWalk::Folder::Share(std::size_t parts, const std::function<void(std::size_t)>& job) {
  if (walk_ == nullptr) {
    for (std::size_t i = 0; i < parts; ++i) job(i);
    return;
  }
  walk_->Share(parts, job);
}

void DirWalk::Share(std::size_t parts, const std::function<void(std::size_t)>& job) {
  Shared shared;
  shared.job = &job;
  shared.parts = parts;
  std::unique_lock<std::mutex> lock(mutex_);
  shared_.push_back(&shared);
  if (idle_ > 0) work_.notify_all();
  if (holding_ > 0) room_.notify_all();
  lock.unlock();
  RunParts(shared);
  lock.lock();
  // Every part is taken: no thread starts on it any more, and it lives
  // until the threads on it have run theirs.
  std::erase(shared_, &shared);
  parts_.wait(lock, [&] { return shared.helpers == 0; });
}

bool DirWalk::Help(std::unique_lock<std::mutex>& lock) {
  if (shared_.empty()) return false;
  Shared& shared = *shared_.front();
  ++shared.helpers;
  lock.unlock();
  RunParts(shared);
  lock.lock();
  std::erase(shared_, &shared);  // every part is taken
  if (--shared.helpers == 0) parts_.notify_all();
  return true;
}

void DirWalk::RunParts(Shared& shared) {
  for (std::size_t i; (i = shared.next.fetch_add(1)) < shared.parts;) (*shared.job)(i);
}

DirWalk::Folder* DirWalk::Next() {
  std::shared_ptr<Folder> next;
  if (!started_) {
    started_ = true;
    next = start_;
  } else {
    if (current_) {
      // Its subfolders come next, each with everything below it.
      if (!current_->subfolders.empty())
        frames_.push_back(Frame{std::move(current_->subfolders), 0});
      GiveBack(std::move(current_));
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
  std::uint32_t state = Folder::kKnown;
  if (folder.state_.compare_exchange_strong(state, Folder::kReading)) {
    // No thread has it: the writer reads it now (if it is in the queue, the
    // threads pass it over there).
    folder.walk_ = threads_.empty() ? nullptr : this;
    Run known;
    Read(folder, known, -1);
    if (!known.folders.empty()) {
      // Its first subfolder is the writer's next: it keeps it for itself
      // (handed to a thread, it would only wait for that thread).
      known.next = 1;
      known.place.back() = 1;
    }
    if (folder.walk_ != nullptr) {
      const std::unique_lock<std::mutex> lock = Lock(mutex_);
      Publish(folder, known);
    }
  } else if (state == Folder::kReading) {
    awaited_ = &folder;
    if (holding_ > 0) {
      const std::unique_lock<std::mutex> lock = Lock(mutex_);
      room_.notify_all();  // its reader may wait for room: it goes on
    }
    while ((state = folder.state_.load()) != Folder::kRead) folder.state_.wait(state);
    awaited_ = nullptr;
  }
  Give(folder);
  if (folder.failure_) std::rethrow_exception(std::exchange(folder.failure_, nullptr));
}

void DirWalk::Give(Folder& folder) {
  if (!folder.ahead_) return;
  folder.ahead_ = false;
  budget_.Give(folder.held_, 1);
  if (holding_ > 0 || (idle_ > 0 && queued_ > 0 && budget_.RoomToWake())) {
    const std::unique_lock<std::mutex> lock = Lock(mutex_);
    RoomMade();
  }
}

void DirWalk::GiveBack(std::shared_ptr<Folder> folder) {
  // What a pool thread allocated is freed there: freed here, it would take
  // that thread's arena from it (the allocator's lock).
  try {
    if (folder->dataBytes >= kFreeHereBytes) {
      // Larger data is freed here at once: a free of a few large blocks
      // costs little on any thread, and held for its reader (who may take
      // no more work) it would sit beside the listing as it grows.
      folder->data.reset();
    } else if (folder->reader_ >= 0) {
      Returned& back = toReturn_[static_cast<std::size_t>(folder->reader_)];
      back.data.push_back(std::move(folder->data));
      back.bytes += folder->dataBytes;
      Hand(folder->reader_);
    }
    if (folder->maker_ >= 0) {
      const int maker = folder->maker_;
      toReturn_[static_cast<std::size_t>(maker)].folders.push_back(std::move(folder));
      Hand(maker);
    }
  } catch (const std::bad_alloc&) {  // freed here
  }
}

void DirWalk::Hand(int thread) {
  Returned& back = toReturn_[static_cast<std::size_t>(thread)];
  if (back.data.size() + back.folders.size() < kHandEvery) return;
  Returned freeHere;
  {
    const std::unique_lock<std::mutex> lock = Lock(mutex_);
    Returned& theirs = returned_[static_cast<std::size_t>(thread)];
    // A thread that takes no work does not free: what it has not is freed here.
    if (theirs.bytes > kMaxReturnedBytes || theirs.folders.size() > kMaxAhead)
      std::swap(freeHere, theirs);
    std::move(back.data.begin(), back.data.end(), std::back_inserter(theirs.data));
    std::move(back.folders.begin(), back.folders.end(), std::back_inserter(theirs.folders));
    theirs.bytes += back.bytes;
  }
  back.data.clear();
  back.folders.clear();
  back.bytes = 0;
}

}  // namespace dov
