// LargeArray: a std::vector for the big arrays that a sampler's step reads
// at random, aligned to cache lines, and on Linux backed by huge pages
// where the array is large enough to fill one.
//
// A step on a model of millions of nodes misses the caches for its node's
// data and its neighbours' labels; each miss also needs the page's address
// translation, which with 4 KB pages misses the translation caches too. A
// 2 MB page covers 512 times as much. Linux's transparent huge pages are
// often given only to memory that asks for them (the "madvise" mode), so an
// array of at least kHugePageBytes is aligned to a huge page, rounded up to
// whole ones and marked with madvise(MADV_HUGEPAGE) before anything touches
// it. Elsewhere (Windows, macOS) the system decides: large pages there need
// privileges or reserved memory, so the array is only aligned.
//
// Every byte comes from the aligned operator new, so that a program that
// counts its allocations (the memory benchmark) counts these too, the
// rounding included.
//
//   potts::LargeArray<std::uint16_t> cells(n, 0, potts::LargeArrayAllocator<std::uint16_t>(true));
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace potts {

constexpr std::size_t kCacheLineBytes = 64;
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

template <class T>
class LargeArrayAllocator {
 public:
  using value_type = T;
  // An array takes its allocator along when it is assigned or swapped, so
  // that one made without huge pages stays without them.
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  // With huge_pages false the array is only aligned to cache lines.
  explicit LargeArrayAllocator(bool huge_pages = true) : huge_pages_(huge_pages) {}
  template <class U>
  LargeArrayAllocator(const LargeArrayAllocator<U>& other) : huge_pages_(other.hugePages()) {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T) - kHugePageBytes) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(T);
    if (!onHugePages(bytes)) {
      return static_cast<T*>(::operator new(bytes, std::align_val_t{kCacheLineBytes}));
    }
    void* block = ::operator new(roundedBytes(bytes), std::align_val_t{kHugePageBytes});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A hint: where the system has no huge pages to give, the call fails and
    // the array keeps its small pages.
    (void)madvise(block, roundedBytes(bytes), MADV_HUGEPAGE);
#endif
    return static_cast<T*>(block);
  }

  void deallocate(T* block, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (onHugePages(bytes)) {
      ::operator delete(block, std::align_val_t{kHugePageBytes});
    } else {
      ::operator delete(block, std::align_val_t{kCacheLineBytes});
    }
  }

  bool hugePages() const { return huge_pages_; }

  // Bytes that an array of `count` elements takes from the allocator.
  std::size_t allocatedBytes(std::size_t count) const {
    const std::size_t bytes = count * sizeof(T);
    return onHugePages(bytes) ? roundedBytes(bytes) : bytes;
  }

  template <class U>
  bool operator==(const LargeArrayAllocator<U>& other) const {
    return huge_pages_ == other.hugePages();
  }
  template <class U>
  bool operator!=(const LargeArrayAllocator<U>& other) const {
    return !(*this == other);
  }

 private:
  bool onHugePages(std::size_t bytes) const {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    return huge_pages_ && bytes >= kHugePageBytes;
#else
    (void)bytes;
    return false;
#endif
  }
  static std::size_t roundedBytes(std::size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  }

  bool huge_pages_;
};

template <class T>
using LargeArray = std::vector<T, LargeArrayAllocator<T>>;

}  // namespace potts
