// A growing array of plain values (bytes, offsets) in one block, for the
// big tables of index building; a failed allocation throws std::bad_alloc.
//
// Unlike std::vector, a block of 256 KiB or more is pages mapped for it
// alone, grown by remapping them (never holding an old and a new copy at
// once) and given back whole when it is freed or shrunk; pages that were
// reserved but never written take no memory, so reserving an upper bound
// (the length of the listing, say) costs nothing. The allocator's heap,
// which smaller blocks come from, would keep the room of every size a big
// table grew through. How the listing's memory relies on it:
// platform/dos/folder_reader.cc.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace dov {

template <class T>
class PodArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodArray() = default;
  ~PodArray() { Free(); }
  PodArray(const PodArray& other) { *this = other; }
  PodArray& operator=(const PodArray& other) {
    if (this != &other) {
      size_ = 0;
      reserve(other.size_);
      if (other.size_ > 0) std::memcpy(data_, other.data_, other.size_ * sizeof(T));
      size_ = other.size_;
    }
    return *this;
  }
  PodArray(PodArray&& other) noexcept { swap(other); }
  PodArray& operator=(PodArray&& other) noexcept {
    PodArray(std::move(other)).swap(*this);
    return *this;
  }
  void swap(PodArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(mapped_, other.mapped_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void reserve(std::size_t n) {
    if (n > capacity_) Reallocate(n);
  }
  // Room for n values, growing by at least half at a time.
  void EnsureCapacity(std::size_t n) {
    if (n > capacity_) Reallocate(n > capacity_ + capacity_ / 2 ? n : capacity_ + capacity_ / 2);
  }
  void push_back(T value) {
    if (size_ == capacity_) Reallocate(capacity_ < 16 ? 16 : capacity_ * 2);
    data_[size_++] = value;
  }
  void append(const T* values, std::size_t n) {
    if (n == 0) return;
    EnsureCapacity(size_ + n);
    std::memcpy(data_ + size_, values, n * sizeof(T));
    size_ += n;
  }
  // New values past the old size are zero.
  void resize(std::size_t n) {
    EnsureCapacity(n);
    if (n > size_) std::memset(static_cast<void*>(data_ + size_), 0, (n - size_) * sizeof(T));
    size_ = n;
  }
  // Sets the size within the capacity, for values written through data().
  void SetSize(std::size_t n) { size_ = n; }
  // Gives back the capacity that is not used.
  void ShrinkToFit() {
    if (size_ == 0) {
      Release();
    } else if (size_ < capacity_) {
      Reallocate(size_);
    }
  }
  // Gives back the pages of a mapped block that lie wholly within values
  // [from, to); they read as zero afterwards (the values there are spent).
  // A smaller block, from the heap, keeps them.
  void GiveBackPages(std::size_t from, std::size_t to) {
    if (!mapped_ || to > capacity_ || from >= to) return;
    const std::size_t first = PageRounded(from * sizeof(T));
    const std::size_t last = to * sizeof(T) / PageSize() * PageSize();
    if (first < last)
      ::madvise(reinterpret_cast<char*>(data_) + first, last - first, MADV_DONTNEED);
  }
  // Frees the block.
  void Release() {
    Free();
    data_ = nullptr;
    size_ = capacity_ = 0;
    mapped_ = false;
  }

 private:
  static constexpr std::size_t kMapped = 256 * 1024;  // bytes from which a block is mapped
  static constexpr std::size_t kLarge = std::size_t{2} << 20;

  static std::size_t PageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }
  static std::size_t PageRounded(std::size_t bytes) {
    const std::size_t page = PageSize();
    return (bytes + page - 1) / page * page;
  }

  void Reallocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (n != 0 && bytes / n != sizeof(T)) throw std::bad_alloc();
    void* p;
    if (bytes >= kMapped) {
      const std::size_t mapBytes = PageRounded(bytes);
      if (mapped_) {
        p = ::mremap(data_, PageRounded(capacity_ * sizeof(T)), mapBytes, MREMAP_MAYMOVE);
      } else {
        p = ::mmap(nullptr, mapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED && size_ > 0) std::memcpy(p, data_, size_ * sizeof(T));
        if (p != MAP_FAILED) std::free(data_);
      }
      if (p == MAP_FAILED) throw std::bad_alloc();
      AskForLargePages(p, mapBytes);
      mapped_ = true;
    } else if (mapped_) {
      p = std::malloc(bytes);
      if (p == nullptr) throw std::bad_alloc();
      std::memcpy(p, data_, (size_ < n ? size_ : n) * sizeof(T));
      ::munmap(data_, PageRounded(capacity_ * sizeof(T)));
      mapped_ = false;
    } else {
      p = std::realloc(data_, bytes);
      if (p == nullptr) throw std::bad_alloc();
    }
    data_ = static_cast<T*>(p);
    capacity_ = n;
    if (size_ > n) size_ = n;
  }

  void Free() {
    if (mapped_)
      ::munmap(data_, PageRounded(capacity_ * sizeof(T)));
    else
      std::free(data_);
  }

  // A block of megabytes (the listing of a large tree, the offsets of its
  // slots and entries) is filled from end to end: large pages save a page
  // fault for every 4 KiB (where the system leaves that to the program; it
  // is only advice). A large page is taken whole, so the part of the last
  // one that is not used is memory spent, at most one large page a block:
  // blocks under 8 MiB keep small pages. The whole mapping takes the advice,
  // so that it stays one mapping that can be remapped.
  static void AskForLargePages(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (bytes >= 4 * kLarge) ::madvise(p, bytes, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool mapped_ = false;
};

}  // namespace dov
