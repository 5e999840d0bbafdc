// The folders of a recursive listing in the order the listing shows them:
// each folder, then each of its subfolders with everything below it, in
// the order of its own listing. The folders are read ahead on a pool of
// threads while the one thread that writes the listing takes them in that
// order.
//
// A folder is read by the Reader, which the listing gives: it fills in the
// folder's data (what the listing writes for it) and its subfolders. The
// pool always reads the unread folder that comes first in listing order
// among the folders known so far. A folder's place is the list of its
// positions among its parent's subfolders from the start down, and places
// compare as words in a dictionary, which is the listing's order; a folder
// is known once its parent has been read. At most kMaxAhead folders, holding
// at most kMaxAheadBytes of data, are read and not yet taken: the pool waits
// for the writer beyond that, so a large tree is streamed through a bounded
// amount of memory. The folder that the writer needs next is read by the
// writer itself when no thread has started it yet, so the writer never waits
// for room, and with no threads at all every folder is read by the writer
// when it comes to it: the plain walk, one folder after another.
//
// A Reader may be called on several threads at once, each call with its own
// folder. An exception that a read throws is thrown again by Next when the
// writer comes to that folder. Stopping the walk (destroying it) lets every
// thread finish the folder it is reading and joins them. The threads block
// every signal but the faults of their own, so that signals reach the main
// thread as before.
#pragma once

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

   private:
    friend class DirWalk;
    enum class State : std::uint8_t { kKnown, kQueued, kReading, kRead };
    std::vector<std::uint32_t> place_;
    State state_ = State::kKnown;
    bool readAhead_ = false;
    std::exception_ptr failure_;
  };
  using Reader = std::function<void(Folder&)>;

  // Walks from start with that many threads reading ahead (0: none).
  DirWalk(std::shared_ptr<Folder> start, Reader reader, int threads);
  ~DirWalk();
  DirWalk(const DirWalk&) = delete;
  DirWalk& operator=(const DirWalk&) = delete;

  // The next folder, read; nullptr after the last one. The folder before it
  // gives up its data.
  Folder* Next();

  // The threads that read ahead: DOVRALIN_THREADS when it is set to a number
  // from 1 to 64 (1: none besides the writer), otherwise the machine's
  // cores, at most 8. The setting is for benchmarks.
  static int ThreadsToUse();

 private:
  struct ByPlace {
    bool operator()(const Folder* a, const Folder* b) const { return a->place_ < b->place_; }
  };
  struct Frame {
    std::vector<std::shared_ptr<Folder>> folders;
    std::size_t next = 0;
  };

  void Work();
  void Take(Folder& folder);
  // Reads a folder that this thread has taken (the lock not held).
  void Read(Folder& folder);

  Reader reader_;
  std::mutex mutex_;
  std::condition_variable workReady_;   // for the threads: a folder to read, or room
  std::condition_variable folderRead_;  // for the writer
  std::set<Folder*, ByPlace> queue_;    // known and not yet taken
  std::size_t aheadFolders_ = 0;        // taken by a thread and not yet by the writer
  std::size_t aheadBytes_ = 0;
  bool stop_ = false;
  bool pooled_ = false;
  std::vector<std::thread> threads_;

  // The writer's side.
  std::shared_ptr<Folder> start_;
  std::shared_ptr<Folder> current_;
  std::vector<Frame> frames_;
  bool started_ = false;
};

}  // namespace dov
