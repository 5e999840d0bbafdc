// The folders of a recursive listing in the order the listing shows them:
// each folder, then each of its subfolders with everything below it, in
// the order of its own listing. The folders are read ahead on a pool of
// threads while the one thread that writes the listing takes them in that
// order.
//
// A folder is read by the Reader, which the listing gives: it fills in the
// folder's data (what the listing writes for it) and its subfolders. The
// pool reads the unread folders that come first in listing order among the
// folders known so far, a few siblings at a time when many are waiting. A
// folder's place is the list of its positions among its parent's
// subfolders from the start down, and places compare as words in a
// dictionary, which is the listing's order; a folder is known once its
// parent has been read.
//
// Memory: the bytes that the pool holds for folders the writer has not
// taken yet (what a Reader declares with Folder::Hold while it reads, then
// the folder's dataBytes) never pass the walk's cap. A thread that would
// pass it waits, until the writer takes folders or comes to the very folder
// the thread is reading: that folder is then the writer's and no longer
// counted. The room goes to the folders first in listing order: a folder
// waits while one before it waits, so that the room is not taken bit by bit
// by later folders that would then all wait. At most kMaxAhead folders are
// read ahead. The folder that the writer needs next is read by the writer
// itself when no thread has started it yet, so the writer never waits for
// room, and with no threads at all (or none that could be started) every
// folder is read by the writer when it comes to it: the plain walk. What the
// listing's reads hold, and the rest of its memory: folder_reader.cc.
//
// A Reader may share the work of one large folder out in parts
// (Folder::Share): the threads that have nothing else to do run parts, the
// reading thread too, and the read goes on once every part has returned.
//
// Hand-offs: a thread is woken only when it can go on (one at a time, each
// waking the next while work is left), the writer only when the folder it
// waits for is read; a folder's data goes back to the thread that read it
// and is freed there.
//
// Threads and what they share. One mutex, mutex_, guards the queue, the
// waiting folders, the counts of what is held (aheadFolders_, aheadBytes_,
// but for Release), the jobs shared out and every field of a folder that
// crosses threads but state_, which is atomic. The state of a folder says
// who may touch its plain fields (data, subfolders, held_, readAhead_,
// reader_, failure_):
//   kKnown, kQueued  its parent is read; nobody reads it yet.
//   kTaken           in a pool thread's batch, not started: the thread
//                    starts it, or the writer takes it back, whichever moves
//                    it to kReading first (compare-exchange).
//   kReading         the thread that moved it there reads it alone; what it
//                    holds (held_, readAhead_) changes under the lock.
//   kRead            the writer's. kRead is stored under the lock after the
//                    read, and the writer loads state_ before it touches the
//                    fields, so it sees what the read wrote.
// No wake-up is lost: every change that can end a wait is made under the
// lock and followed by a notify of the variable that wait is on
// (workReady_: a folder queued, room made, parts to share; roomReady_: room
// made, a waiting folder gone, the writer waiting for a folder the thread
// has read; folderRead_: the awaited folder read; partsDone_: the last part
// of a shared job returned). Release alone changes the counts without the
// lock; it then looks at the counts of waiting threads, which a thread
// raises under the lock before it looks at the room, so either the thread
// sees the room or Release sees the thread and wakes it under the lock.
// No deadlock, even when every thread waits for room: the writer waits only
// for a folder that a thread has started (any other it reads itself), and
// that thread never waits for it for good. A folder the writer waits for
// holds no room, so its read never waits for room; a thread that waits for
// room to make known the folders it has read stops as soon as the writer
// waits for one of them, which then goes first; a thread waiting for room
// in the middle of a read has made known every folder it read before; and
// a thread that shares a folder out waits only for parts, which never wait.
// So the writer always gets its folder, and taking it frees room; among the
// threads waiting for room the one whose folder comes first gets it first,
// and once the writer comes to that folder it waits no more.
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
#include <system_error>
#include <utility>

namespace dov {

namespace {

// Folders a thread takes at once, at most, when many are waiting.
constexpr std::size_t kBatch = 8;
// Data given back to a thread that it has not freed yet, at most; beyond
// that the writer frees it (the thread is not taking work).
constexpr std::size_t kReturnedBytes = 1u << 20;
// Data the writer gives back to a thread at once (or a quarter of the above).
constexpr std::size_t kReturnBatch = 32;

}  // namespace

DirWalk::Queued::Queued(std::shared_ptr<Folder> f) : folder(std::move(f)) {
  const std::vector<std::uint32_t>& place = folder->place_;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::uint64_t position =
        i < place.size() ? std::min<std::uint64_t>(place[i] + std::uint64_t{1}, 0xFFFF) : 0;
    std::uint64_t& word = i < 4 ? high : low;
    word = word << 16 | position;
  }
}

void DirWalk::Folder::Hold(std::size_t bytes) {
  if (walk_ == nullptr) {
    held_ = bytes;
    return;
  }
  std::unique_lock<std::mutex> lock(walk_->mutex_);
  // Folders this thread has read before go first: the writer may wait for
  // one of them.
  walk_->PublishRead(lock, walk_->workers_[static_cast<std::size_t>(reader_)], true);
  walk_->HoldLocked(lock, *this, bytes, nullptr);
}

void DirWalk::Folder::Share(std::size_t parts, const std::function<void(std::size_t)>& job) {
  if (pool_ == nullptr) {
    for (std::size_t i = 0; i < parts; ++i) job(i);
    return;
  }
  pool_->Share(parts, job);
}

void DirWalk::Share(std::size_t parts, const std::function<void(std::size_t)>& job) {
  Shared shared;
  shared.job = &job;
  shared.parts = parts;
  std::unique_lock<std::mutex> lock(mutex_);
  shared_.push_back(&shared);
  if (idle_ > 0) workReady_.notify_all();
  lock.unlock();
  const std::size_t ran = RunParts(shared);
  lock.lock();
  // Every part is taken: no thread starts on it any more, and it lives
  // until the threads on it have run theirs.
  std::erase(shared_, &shared);
  shared.done += ran;
  partsDone_.wait(lock, [&] { return shared.done == shared.parts && shared.helpers == 0; });
}

std::size_t DirWalk::RunParts(Shared& shared) {
  std::size_t ran = 0;
  for (std::size_t i; (i = shared.next.fetch_add(1)) < shared.parts; ++ran) (*shared.job)(i);
  return ran;
}

DirWalk::DirWalk(std::shared_ptr<Folder> start, Reader reader, int threads, std::size_t capBytes,
                 const StartThread& startThread)
    : reader_(std::move(reader)), capBytes_(capBytes), start_(std::move(start)) {
  const std::size_t wanted = static_cast<std::size_t>(std::max(threads, 0));
  workers_.resize(wanted);
  threads_.reserve(wanted);
  for (std::size_t i = 0; i < wanted; ++i) {
    const auto work = [this, i] { Work(static_cast<int>(i)); };
    try {
      threads_.push_back(startThread ? startThread(work) : std::thread(work));
    } catch (const std::system_error&) {
      break;  // as many as the system gives; none is the plain walk
    }
  }
  // The walk is what the threads started make it. They look at these under
  // the lock, and only once the writer has made a folder known.
  std::lock_guard<std::mutex> lock(mutex_);
  pooled_ = !threads_.empty();
  startedThreads_ = threads_.size();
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
}

std::size_t DirWalk::PeakAheadBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return peakAheadBytes_;
}

bool DirWalk::WorkReady() const {
  return !queue_.empty() && aheadFolders_ < kMaxAhead && aheadBytes_ < capBytes_;
}

bool DirWalk::RoomToWake() const {
  // A quarter of the room free, so that a thread has more than one folder
  // to read when it wakes.
  return aheadFolders_ + kMaxAhead / 4 <= kMaxAhead && aheadBytes_ + capBytes_ / 4 <= capBytes_;
}

void DirWalk::RoomMade() {
  if (holding_ > 0) roomReady_.notify_all();
  if (idle_ > 0 && !queue_.empty() && RoomToWake()) workReady_.notify_one();
}

void DirWalk::Release(Folder& folder) {
  folder.readAhead_ = false;
  --aheadFolders_;
  aheadBytes_ -= folder.held_;
  // The counts are changed before the waiting threads are looked at, and
  // a thread counts itself waiting before it looks at the room, so one of
  // the two sees the other.
  if (holding_ > 0 || (idle_ > 0 && queued_ > 0 && RoomToWake())) {
    std::lock_guard<std::mutex> lock(mutex_);
    RoomMade();
  }
}

void DirWalk::GiveBack(std::shared_ptr<Folder> folder) {
  std::unique_ptr<FolderData> data = std::move(folder->data);
  const int reader = folder->reader_;
  const int maker = folder->maker_;
  if (reader >= 0) {
    Worker& worker = workers_[static_cast<std::size_t>(reader)];
    worker.toReturnBytes += folder->dataBytes;
    worker.toReturn.push_back(std::move(data));
    Hand(worker);
  }
  if (maker >= 0) {
    Worker& worker = workers_[static_cast<std::size_t>(maker)];
    worker.toReturnFolders.push_back(std::move(folder));
    Hand(worker);
  }
  // What the writer made itself is freed here.
}

void DirWalk::Hand(Worker& worker) {
  if (worker.toReturn.size() + worker.toReturnFolders.size() < kReturnBatch &&
      worker.toReturnBytes < kReturnedBytes / 4)
    return;
  std::vector<std::unique_ptr<FolderData>> freeHere;
  std::vector<std::shared_ptr<Folder>> freeFoldersHere;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (worker.returnedBytes > kReturnedBytes || worker.returnedFolders.size() > kMaxAhead) {
      // The thread takes no work: what it has not freed is freed here.
      freeHere.swap(worker.returned);
      freeFoldersHere.swap(worker.returnedFolders);
      worker.returnedBytes = 0;
    }
    for (std::unique_ptr<FolderData>& data : worker.toReturn)
      worker.returned.push_back(std::move(data));
    for (std::shared_ptr<Folder>& folder : worker.toReturnFolders)
      worker.returnedFolders.push_back(std::move(folder));
    worker.returnedBytes += worker.toReturnBytes;
  }
  worker.toReturn.clear();
  worker.toReturnFolders.clear();
  worker.toReturnBytes = 0;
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
  if (folder.state_.load() == Folder::State::kRead) {
    // Read ahead and made known: no lock.
    if (folder.readAhead_) Release(folder);
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    const Folder::State state = folder.state_.load();
    bool readHere = false;
    if (state == Folder::State::kKnown || state == Folder::State::kQueued) {
      // No thread has it: the writer reads it now (a queued one stays in
      // the queue, where the threads pass over it).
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
      folder.pool_ = pooled_ ? this : nullptr;
      lock.unlock();
      Read(folder);
      lock.lock();
      Publish(folder, true);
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
      // A thread waiting for room to make known what it has read may hold it.
      if (holding_ > 0) roomReady_.notify_all();
      folderRead_.wait(lock, [&] { return folder.state_.load() == Folder::State::kRead; });
      awaited_ = nullptr;
    }
    if (folder.readAhead_) {
      folder.readAhead_ = false;
      --aheadFolders_;
      aheadBytes_ -= folder.held_;
      RoomMade();
    }
  }
  if (folder.failure_) std::rethrow_exception(std::exchange(folder.failure_, nullptr));
}

bool DirWalk::HoldLocked(std::unique_lock<std::mutex>& lock, Folder& folder, std::size_t bytes,
                         const Worker* publishing) {
  const auto writerWaitsHere = [&] {
    const Folder* awaited = awaited_.load();
    return publishing != nullptr && awaited != nullptr &&
           std::any_of(publishing->read.begin(), publishing->read.end(),
                       [&](const std::shared_ptr<Folder>& f) { return f.get() == awaited; });
  };
  if (folder.readAhead_ && bytes > folder.held_) {
    // The room goes to the folders that come first in listing order: a
    // folder waits while an earlier one waits, so that later folders do not
    // take the room bit by bit that the earlier ones need whole.
    ++holding_;
    waiting_.push_back(&folder);
    bool writerWaits = false;
    while (folder.readAhead_ && !stop_ &&
           (aheadBytes_ + (bytes - folder.held_) > capBytes_ || EarlierWaits(folder)) &&
           !(writerWaits = writerWaitsHere()))
      roomReady_.wait(lock);
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &folder));
    --holding_;
    if (!waiting_.empty()) roomReady_.notify_all();  // the next one may go now
    if (writerWaits) return false;
  }
  if (folder.readAhead_) {
    if (bytes >= folder.held_) {
      const std::size_t now = aheadBytes_ += bytes - folder.held_;
      peakAheadBytes_ = std::max(peakAheadBytes_, now);
    } else {
      aheadBytes_ -= folder.held_ - bytes;
      RoomMade();
    }
  }
  folder.held_ = bytes;
  return true;
}

bool DirWalk::EarlierWaits(const Folder& folder) const {
  for (const Folder* other : waiting_)
    if (other != &folder && other->readAhead_ && other->place_ < folder.place_) return true;
  return false;
}

void DirWalk::Read(Folder& folder) {
  try {
    reader_(folder);
    if (pooled_) {
      for (std::size_t i = 0; i < folder.subfolders.size(); ++i) {
        Folder& sub = *folder.subfolders[i];
        sub.place_.reserve(folder.place_.size() + 1);
        sub.place_ = folder.place_;
        sub.place_.push_back(static_cast<std::uint32_t>(i));
        sub.maker_ = folder.reader_;
      }
    }
  } catch (...) {
    folder.failure_ = std::current_exception();
    folder.subfolders.clear();
    folder.data.reset();
    folder.dataBytes = 0;
  }
}

void DirWalk::PublishRead(std::unique_lock<std::mutex>& lock, Worker& worker, bool wake) {
  for (std::size_t next = 0; next < worker.read.size();) {
    std::shared_ptr<Folder>& folder = worker.read[next];
    if (!folder) {
      ++next;
    } else if (HoldLocked(lock, *folder, folder->dataBytes, &worker)) {
      Publish(*folder, wake);
      folder.reset();
      ++next;
    } else {
      // The writer waits for one of the later ones: it goes first, as the
      // writer's it holds no room.
      for (std::shared_ptr<Folder>& awaited : worker.read) {
        if (!awaited || awaited.get() != awaited_.load()) continue;
        HoldLocked(lock, *awaited, awaited->dataBytes, nullptr);
        Publish(*awaited, wake);
        awaited.reset();
      }
    }
  }
  worker.read.clear();
}

void DirWalk::Publish(Folder& folder, bool wake) {
  if (pooled_) {
    // The subfolders are known now: the threads may read them.
    try {
      for (const std::shared_ptr<Folder>& sub : folder.subfolders) {
        queue_.emplace_back(sub);
        std::push_heap(queue_.begin(), queue_.end(), Later{});
        sub->state_ = Folder::State::kQueued;
      }
      queued_ = queue_.size();
    } catch (...) {  // no memory for the queue: the folder fails instead
      for (const std::shared_ptr<Folder>& sub : folder.subfolders)
        sub->state_ = Folder::State::kKnown;  // passed over in the queue
      folder.subfolders.clear();
      folder.failure_ = std::current_exception();
    }
  }
  folder.state_ = Folder::State::kRead;
  if (awaited_.load() == &folder) folderRead_.notify_one();
  if (wake && idle_ > 0 && WorkReady()) workReady_.notify_one();
}

void DirWalk::Work(int index) {
  // Signals are for the main thread; only faults of this thread stay here.
  sigset_t mask;
  sigfillset(&mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&mask, sig);
  pthread_sigmask(SIG_BLOCK, &mask, nullptr);

  Worker& worker = workers_[static_cast<std::size_t>(index)];
  std::vector<std::shared_ptr<Folder>> batch;
  std::vector<std::unique_ptr<FolderData>> returned;
  std::vector<std::shared_ptr<Folder>> returnedFolders;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    workReady_.wait(lock, [&] { return stop_ || !shared_.empty() || WorkReady(); });
    --idle_;
    if (stop_) return;
    if (!shared_.empty()) {
      // Parts of a folder that another thread reads go first.
      Shared& shared = *shared_.front();
      ++shared.helpers;
      lock.unlock();
      const std::size_t ran = RunParts(shared);
      lock.lock();
      std::erase(shared_, &shared);  // every part is taken
      shared.done += ran;
      if (--shared.helpers == 0 && shared.done == shared.parts) partsDone_.notify_all();
      continue;
    }
    // The threads started are known once there is work: the walk makes its
    // first folder known only after it has started them all. (A thread that
    // took the count when it began could see none started yet, and take
    // whole batches that its peers then wait beside.)
    const std::size_t threads = startedThreads_;
    const std::size_t want = std::clamp<std::size_t>(queue_.size() / (threads + 1), 1, kBatch);
    while (batch.size() < want && WorkReady()) {
      std::pop_heap(queue_.begin(), queue_.end(), Later{});
      std::shared_ptr<Folder> folder = std::move(queue_.back().folder);
      queue_.pop_back();
      queued_ = queue_.size();
      if (folder->state_.load() != Folder::State::kQueued) continue;  // the writer's
      folder->state_ = Folder::State::kTaken;
      folder->readAhead_ = true;
      folder->reader_ = index;
      folder->walk_ = this;
      folder->pool_ = this;
      folder->held_ = 0;
      ++aheadFolders_;
      batch.push_back(std::move(folder));
    }
    // More to read than this thread takes: the next waiting thread goes on.
    const bool wakeNext = idle_ > 0 && WorkReady();
    returned.swap(worker.returned);
    returnedFolders.swap(worker.returnedFolders);
    worker.returnedBytes = 0;
    lock.unlock();
    if (wakeNext) workReady_.notify_one();
    returned.clear();  // freed on the thread that made them
    returnedFolders.clear();
    // The folders read are made known in one go at the end, or as soon as
    // the writer waits.
    for (std::shared_ptr<Folder>& folder : batch) {
      Folder::State taken = Folder::State::kTaken;
      if (folder->state_.compare_exchange_strong(taken, Folder::State::kReading)) {
        Read(*folder);
        worker.read.push_back(std::move(folder));
        const Folder* awaited = awaited_.load();
        if (awaited != nullptr &&
            std::any_of(worker.read.begin(), worker.read.end(),
                        [&](const std::shared_ptr<Folder>& f) { return f.get() == awaited; })) {
          lock.lock();
          PublishRead(lock, worker, true);
          lock.unlock();
        }
      }
      folder.reset();
    }
    batch.clear();
    lock.lock();
    PublishRead(lock, worker, false);
  }
}

}  // namespace dov
