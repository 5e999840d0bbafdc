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
    enum State : std::uint32_t { kKnown, kReading, kRead };
    std::atomic<std::uint32_t> state_{kKnown};
    // Set before the folder is known, not changed after.
    std::vector<std::uint32_t> place_;
    int maker_ = -1;  // the pool thread that made it (-1: the writer)
    // The reader's until the folder is read, then the writer's.
    DirWalk* walk_ = nullptr;  // the walk whose threads may share the read
    bool ahead_ = false;       // counted in the budget
    std::size_t held_ = 0;     // the bytes it counts there
    std::exception_ptr failure_;
    int reader_ = -1;  // the pool thread that read it (-1: the writer)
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
  // What the pool holds ahead of the writer: the folders it has taken that
  // the writer has not, and the bytes they hold. Changed under the walk's
  // lock, but by the writer's Give.
  class Budget {
   public:
    Budget(std::size_t folders, std::size_t bytes) : maxFolders_(folders), maxBytes_(bytes) {}
    bool RoomForFolder() const { return folders_ < maxFolders_ && bytes_ < maxBytes_; }
    bool Fits(std::size_t more) const { return bytes_ + more <= maxBytes_; }
    // A quarter free: worth waking a thread for.
    bool RoomToWake() const {
      return folders_ + maxFolders_ / 4 <= maxFolders_ && bytes_ + maxBytes_ / 4 <= maxBytes_;
    }
    void TakeFolder() { ++folders_; }
    void Change(std::size_t from, std::size_t to);
    void Give(std::size_t bytes, std::size_t folders);
    std::size_t Peak() const { return peak_; }

   private:
    const std::size_t maxFolders_, maxBytes_;
    std::atomic<std::size_t> folders_{0}, bytes_{0};
    std::size_t peak_ = 0;
  };

  // The known subfolders of one folder, in listing order, from next on.
  struct Run {
    std::vector<std::shared_ptr<Folder>> folders;
    std::size_t next = 0;
    std::vector<std::uint32_t> place;  // the next one's, held here to compare
  };
  // The order of the queue's heap: the run whose next folder comes first
  // on top.
  struct Later {
    bool operator()(const Run& a, const Run& b) const { return b.place < a.place; }
  };
  // The parts of a job that a Reader shares out, on the stack of the thread
  // that shares it until every part has returned.
  struct Shared {
    const std::function<void(std::size_t)>* job = nullptr;
    std::size_t parts = 0;
    std::atomic<std::size_t> next{0};  // the next part to run
    int helpers = 0;                   // other threads on it (under the lock)
  };
  // What the writer is done with, for the pool thread that allocated it to
  // free: the data it read and the folders it made.
  struct Returned {
    std::vector<std::unique_ptr<FolderData>> data;
    std::vector<std::shared_ptr<Folder>> folders;
    std::size_t bytes = 0;  // the data's
  };
  struct Frame {
    std::vector<std::shared_ptr<Folder>> folders;
    std::size_t next = 0;
  };

  void Work(int index);
  // Reads the folder; what it makes known goes into known.
  void Read(Folder& folder, Run& known, int reader);
  void Hold(std::unique_lock<std::mutex>& lock, Folder& folder, std::size_t bytes);
  bool EarlierWaits(const Folder& folder) const;
  void Publish(Folder& folder, Run& known);
  void Share(std::size_t parts, const std::function<void(std::size_t)>& job);
  bool Help(std::unique_lock<std::mutex>& lock);
  static void RunParts(Shared& shared);
  void Take(Folder& folder);
  void Give(Folder& folder);
  void GiveBack(std::shared_ptr<Folder> folder);
  void Hand(int thread);
  void RoomMade();
  bool WorkReady() const { return queued_ > 0 && budget_.RoomForFolder(); }
  std::shared_ptr<Folder> Pop();

  Reader reader_;
  std::mutex mutex_;
  std::condition_variable work_;   // idle threads: a folder to read, parts, stop
  std::condition_variable room_;   // threads in Hold: room, the writer, parts, stop
  std::condition_variable parts_;  // a thread that shares a job: its helpers done
  // Under the lock.
  std::vector<Run> queue_;              // a heap of the known folders (some taken since)
  std::vector<const Folder*> waiting_;  // the folders waiting in Hold
  std::vector<Shared*> shared_;         // jobs with parts left to take
  std::vector<Returned> returned_;      // each pool thread's, to free
  bool stop_ = false;
  // Changed under the lock (but Give), read by the writer without it.
  Budget budget_;
  std::atomic<std::size_t> queued_{0};           // the folders in queue_
  std::atomic<int> idle_{0};                     // threads waiting in Work
  std::atomic<int> holding_{0};                  // threads waiting in Hold
  std::atomic<const Folder*> awaited_{nullptr};  // changed by the writer alone
  // The constructor's and destructor's; the writer reads them.
  std::vector<std::thread> threads_;
  // The writer's.
  std::shared_ptr<Folder> start_;
  std::shared_ptr<Folder> current_;
  std::vector<Frame> frames_;
  bool started_ = false;
  std::vector<Returned> toReturn_;  // each pool thread's, not given yet
};

}  // namespace dov
