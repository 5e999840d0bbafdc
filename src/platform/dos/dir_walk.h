// The folders of a recursive listing, read ahead on a pool of threads and handed
// to the one writer in listing order, with the bytes held ahead kept under a cap.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/file_system.h"

namespace dov {

// What the listing keeps of a folder it has read.
struct FolderData {
  virtual ~FolderData() = default;
};

class DirWalk {
 public:
  static constexpr std::size_t kMaxAhead = 4096;
  static constexpr std::size_t kMaxAheadBytes = 16u << 20;

  struct Folder {
    HostPath path;        // host names below the drive's root
    std::string dosPath;  // as the listing names it
    std::time_t mtime = 0;
    // Set by the Reader: the data, its size in bytes (for the bound on what
    // is held), and the subfolders to walk, in listing order.
    std::unique_ptr<FolderData> data;
    std::size_t dataBytes = 0;
    std::vector<std::shared_ptr<Folder>> subfolders;

    // Called by the Reader while it reads: the folder holds that many bytes
    // now. May wait for room when the folder is read ahead.
    void Hold(std::size_t bytes);
    // Called by the Reader: runs job(0) to job(parts - 1), each once, on
    // this thread and on the walk's threads that have nothing else to do,
    // and returns when every part has returned. A part must not throw.
    void Share(std::size_t parts, const std::function<void(std::size_t)>& job);

   private:
    friend class DirWalk;
    enum class State : std::uint8_t { kKnown, kQueued, kTaken, kReading, kRead };
    std::vector<std::uint32_t> place_;
    std::atomic<State> state_{State::kKnown};
    bool readAhead_ = false;  // counted in what the pool holds
    int reader_ = -1;         // the pool thread that read it; -1: the writer
    int maker_ = -1;          // the pool thread that made this object
    std::size_t held_ = 0;    // counted so far
    DirWalk* walk_ = nullptr;
    DirWalk* pool_ = nullptr;  // the walk whose threads may share the read
    std::exception_ptr failure_;
  };
  using Reader = std::function<void(Folder&)>;
  // Starts a thread that runs work, or throws std::system_error.
  using StartThread = std::function<std::thread(std::function<void()>)>;

  // Walks from start with that many threads reading ahead (0: none), the
  // pool holding at most capBytes. A thread that cannot be started is left
  // out: the walk is what the threads started make it, the plain walk when
  // none was. startThread, when given, starts them in place of std::thread.
  DirWalk(std::shared_ptr<Folder> start, Reader reader, int threads,
          std::size_t capBytes = kMaxAheadBytes, const StartThread& startThread = {});
  ~DirWalk();
  DirWalk(const DirWalk&) = delete;
  DirWalk& operator=(const DirWalk&) = delete;

  // The next folder, read; nullptr after the last one. The folder before it
  // gives up its data.
  Folder* Next();

  // The most the pool has held at once so far.
  std::size_t PeakAheadBytes();

 private:
  // A queued folder with the first eight positions of its place held in
  // line (each position + 1 in 16 bits, at most 0xFFFF), so that the heap
  // compares places without reaching into the folders but for a tie.
  struct Queued {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::shared_ptr<Folder> folder;
    explicit Queued(std::shared_ptr<Folder> f);
  };
  // The order of the queue's heap: the first place on top.
  struct Later {
    bool operator()(const Queued& a, const Queued& b) const {
      if (a.high != b.high) return b.high < a.high;
      if (a.low != b.low) return b.low < a.low;
      return b.folder->place_ < a.folder->place_;
    }
  };
  struct Frame {
    std::vector<std::shared_ptr<Folder>> folders;
    std::size_t next = 0;
  };
  // What a pool thread keeps: the data of folders it read, given back by
  // the writer, to be freed on this thread.
  struct Worker {
    std::vector<std::shared_ptr<Folder>> read;  // read, not yet made known (the thread's)
    // Under the lock.
    std::vector<std::unique_ptr<FolderData>> returned;
    std::size_t returnedBytes = 0;
    std::vector<std::shared_ptr<Folder>> returnedFolders;
    // The writer's, not yet given.
    std::vector<std::unique_ptr<FolderData>> toReturn;
    std::size_t toReturnBytes = 0;
    std::vector<std::shared_ptr<Folder>> toReturnFolders;
  };

  // The parts of a job that a Reader shares out, on the stack of the thread
  // that shares it until every part has returned.
  struct Shared {
    const std::function<void(std::size_t)>* job = nullptr;
    std::size_t parts = 0;
    std::atomic<std::size_t> next{0};  // the next part to run
    std::size_t done = 0;              // parts run (under the lock)
    int helpers = 0;                   // other threads running parts now (under the lock)
  };

  void Work(int index);
  void Share(std::size_t parts, const std::function<void(std::size_t)>& job);
  // Runs parts until none is left (the lock not held); how many it ran.
  static std::size_t RunParts(Shared& shared);
  void Take(Folder& folder);
  // The writer is done with a folder read ahead (the lock not held).
  void Release(Folder& folder);
  // The writer gives a folder's data back to the thread that read it, and
  // the folder to the thread that made it, to be freed there.
  void GiveBack(std::shared_ptr<Folder> folder);
  void Hand(Worker& worker);
  // Reads a folder that this thread has taken (the lock not held).
  void Read(Folder& folder);
  // With the lock held: the folder is read; its subfolders are known. With
  // wake, a waiting thread is woken for them.
  void Publish(Folder& folder, bool wake);
  // With the lock held: publishes the folders the thread has read.
  void PublishRead(std::unique_lock<std::mutex>& lock, Worker& worker, bool wake);
  // With the lock held: the folder holds that many bytes now, once there
  // is room for them. A folder read whole that a thread makes known
  // (publishing: that thread's) stops waiting as soon as the writer waits
  // for one of the folders the thread has read and not yet made known, and
  // then holds nothing more: false.
  bool HoldLocked(std::unique_lock<std::mutex>& lock, Folder& folder, std::size_t bytes,
                  const Worker* publishing);
  // With the lock held: the pool holds less than before.
  void RoomMade();
  bool RoomToWake() const;
  // With the lock held: a folder before this one in listing order waits
  // for room.
  bool EarlierWaits(const Folder& folder) const;
  bool WorkReady() const;

  Reader reader_;
  const std::size_t capBytes_;
  std::mutex mutex_;
  std::condition_variable workReady_;   // for the threads: a folder to read, and room
  std::condition_variable roomReady_;   // for the threads that hold a folder part read
  std::condition_variable folderRead_;  // for the writer
  std::condition_variable partsDone_;   // for a thread that shares a job
  std::vector<Shared*> shared_;         // jobs with parts left to take (under the lock)
  // Known and not yet taken (and folders the writer has read meanwhile);
  // under the lock.
  std::vector<Queued> queue_;
  // Changed under the lock, and by the writer without it for a folder
  // that was read ahead.
  std::atomic<std::size_t> queued_{0};
  std::atomic<std::size_t> aheadFolders_{0};  // taken by a thread and not yet by the writer
  std::atomic<std::size_t> aheadBytes_{0};
  std::size_t peakAheadBytes_ = 0;  // under the lock
  // Changed under the lock; read without it only to skip taking the lock
  // when nobody waits.
  std::atomic<int> idle_{0};               // threads waiting for work
  std::atomic<int> holding_{0};            // threads waiting for room
  std::vector<const Folder*> waiting_;     // their folders (under the lock)
  std::atomic<Folder*> awaited_{nullptr};  // the folder the writer waits for (set under the lock)
  bool stop_ = false;                      // under the lock
  bool pooled_ = false;                    // some thread was started (set under the lock)
  std::size_t startedThreads_ = 0;         // under the lock
  std::vector<Worker> workers_;            // each its thread's, but the fields marked
  std::vector<std::thread> threads_;       // the constructor's and destructor's

  // The writer's side.
  std::shared_ptr<Folder> start_;
  std::shared_ptr<Folder> current_;
  std::vector<Frame> frames_;
  bool started_ = false;
};

}  // namespace dov
