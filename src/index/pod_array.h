// A growing array of plain values (bytes, offsets) in one block from
// malloc and realloc, for the big tables of index building.
//
// Why not std::vector: realloc moves a large block by remapping its pages
// instead of copying them, so growing a table of many megabytes never holds
// the old and the new copy at once; and memory that was reserved but never
// written is never touched, so reserving an upper bound (the length of the
// listing, say) costs no memory. A failed allocation throws std::bad_alloc.
#pragma once

#include <sys/mman.h>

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
  ~PodArray() { std::free(data_); }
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
  // Frees the block.
  void Release() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  void Reallocate(std::size_t n) {
    void* p = std::realloc(data_, n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(p);
    capacity_ = n;
    AskForLargePages(p, n * sizeof(T));
  }
  // A block of many megabytes is filled from end to end: large pages save
  // a page fault for every 4 KiB (where the system leaves that to the
  // program; it is only advice).
  static void AskForLargePages(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::size_t kLarge = std::size_t{2} << 20;
    if (bytes < 2 * kLarge) return;
    const auto start = (reinterpret_cast<std::uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kLarge - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace dov
