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
#include <set>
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
  static constexpr std::size_t kMaxAhead = 256;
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
  struct ByPlace {
    bool operator()(const std::shared_ptr<Folder>& a, const std::shared_ptr<Folder>& b) const {
      return a->place_ < b->place_;
    }
  };
  struct Frame {
    std::vector<std::shared_ptr<Folder>> folders;
    std::size_t next = 0;
  };
  // What a pool thread keeps: the data of folders it read, given back by
  // the writer, to be freed on this thread.
  struct Worker {
    std::vector<std::unique_ptr<FolderData>> returned;
    std::size_t returnedBytes = 0;
  };

  void Work(int index);
  void Take(const std::shared_ptr<Folder>& folder, std::unique_ptr<FolderData> done, int doneBy,
            std::size_t doneBytes);
  // Reads a folder that this thread has taken (the lock not held).
  void Read(Folder& folder);
  // With the lock held: the folder is read; its subfolders are known.
  void Publish(Folder& folder);
  void HoldLocked(std::unique_lock<std::mutex>& lock, Folder& folder, std::size_t bytes);
  // With the lock held: the pool holds less than before.
  void RoomMade();
  bool WorkReady() const;

  Reader reader_;
  const std::size_t capBytes_;
  std::mutex mutex_;
  std::condition_variable workReady_;   // for the threads: a folder to read, and room
  std::condition_variable roomReady_;   // for the threads that hold a folder part read
  std::condition_variable folderRead_;  // for the writer
  std::set<std::shared_ptr<Folder>, ByPlace> queue_;  // known and not yet taken
  std::size_t aheadFolders_ = 0;                      // taken by a thread and not yet by the writer
  std::size_t aheadBytes_ = 0;
  std::size_t peakAheadBytes_ = 0;
  int idle_ = 0;               // threads waiting for work
  int holding_ = 0;            // threads waiting for room in the middle of a folder
  Folder* awaited_ = nullptr;  // the folder the writer waits for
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
