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
// counted. At most kMaxAhead folders are read ahead. The folder that the
// writer needs next is read by the writer itself when no thread has started
// it yet, so the writer never waits for room, and with no threads at all
// every folder is read by the writer when it comes to it: the plain walk.
//
// Hand-offs: a thread is woken only when it can go on (one at a time, each
// waking the next while work is left), the writer only when the folder it
// waits for is read; a folder's data goes back to the thread that read it
// and is freed there.
//
// A Reader may be called on several threads at once, each call with its own
// folder. An exception that a read throws is thrown again by Next when the
// writer comes to that folder. Stopping the walk (destroying it) lets every
// thread finish the folder it is reading and joins them. The threads block
// every signal but the faults of their own, so that signals reach the main
// thread.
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
    std::exception_ptr failure_;
  };
  using Reader = std::function<void(Folder&)>;

  // Walks from start with that many threads reading ahead (0: none), the
  // pool holding at most capBytes.
  DirWalk(std::shared_ptr<Folder> start, Reader reader, int threads,
          std::size_t capBytes = kMaxAheadBytes);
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
    std::vector<std::shared_ptr<Folder>> read;          // read, not yet made known
    std::vector<std::unique_ptr<FolderData>> returned;  // under the lock
    std::size_t returnedBytes = 0;
    std::vector<std::shared_ptr<Folder>> returnedFolders;
    // The writer's, not yet given.
    std::vector<std::unique_ptr<FolderData>> toReturn;
    std::size_t toReturnBytes = 0;
    std::vector<std::shared_ptr<Folder>> toReturnFolders;
  };

  void Work(int index);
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
  void HoldLocked(std::unique_lock<std::mutex>& lock, Folder& folder, std::size_t bytes);
  // With the lock held: the pool holds less than before.
  void RoomMade();
  bool RoomToWake() const;
  bool WorkReady() const;

  Reader reader_;
  const std::size_t capBytes_;
  std::mutex mutex_;
  std::condition_variable workReady_;   // for the threads: a folder to read, and room
  std::condition_variable roomReady_;   // for the threads that hold a folder part read
  std::condition_variable folderRead_;  // for the writer
  // Known and not yet taken (and folders the writer has read meanwhile).
  std::vector<Queued> queue_;
  // Changed under the lock, and by the writer without it for a folder
  // that was read ahead.
  std::atomic<std::size_t> queued_{0};
  std::atomic<std::size_t> aheadFolders_{0};  // taken by a thread and not yet by the writer
  std::atomic<std::size_t> aheadBytes_{0};
  std::size_t peakAheadBytes_ = 0;
  std::atomic<int> idle_{0};               // threads waiting for work
  std::atomic<int> holding_{0};            // threads waiting for room in the middle of a folder
  std::atomic<Folder*> awaited_{nullptr};  // the folder the writer waits for
  bool stop_ = false;
  bool pooled_ = false;
  std::vector<Worker> workers_;
  std::vector<std::thread> threads_;

  // The writer's side.
  std::shared_ptr<Folder> start_;
  std::shared_ptr<Folder> current_;
  std::vector<Frame> frames_;
  bool started_ = false;
};

}  // namespace dov
