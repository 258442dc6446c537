// Every form of operator new and delete, counting the bytes asked for.
// Each block carries its size in a header just before it; an aligned block
// gets a header of a whole alignment, so that the block keeps it (a huge
// page's 2 MB: address space only, of which the header touches one small
// page). Single-threaded, as the benchmarks are.
#include "counted_allocations.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace potts {
namespace {

// Shared by all the operators below: a successful allocation raises the live bytes by the size
// asked for, and a release lowers them by the size read back from the block's header. Header and
// rounding bytes stay out of the figures.
std::size_t live_bytes = 0;
std::size_t peak_bytes = 0;
// Only grows: releases leave it alone, and a failed allocation returns before reaching it.
std::size_t allocations = 0;

constexpr std::size_t kPlainHeader = alignof(std::max_align_t);

// Allocation and release both derive the header from the alignment through this function, so they
// agree on where the raw block starts. Alignments below kPlainHeader share the plain header.
std::size_t headerFor(std::size_t alignment) { return std::max(alignment, kPlainHeader); }

void* countedAllocation(std::size_t size, std::size_t alignment) {
  const std::size_t header = headerFor(alignment);
  // Keeps the sum in the rounding below from wrapping round to a small total.
  if (size > static_cast<std::size_t>(-1) - 2 * header) return nullptr;
  // aligned_alloc wants a whole number of alignments.
  const std::size_t total = (size + header + header - 1) / header * header;
  // With a header of 64, a size of 100 gives (100 + 64 + 63) / 64 = 3 alignments, 192 bytes: 64 of
  // header and 128 for the block. The plain header needs only malloc, whose result already suits
  // max_align_t.
  void* raw = header == kPlainHeader ? std::malloc(total) : std::aligned_alloc(header, total);
  if (raw == nullptr) return nullptr;
  char* block = static_cast<char*>(raw) + header;
  // The size sits in the last bytes of the header, directly before the block, where countedRelease
  // finds it without knowing the alignment.
  reinterpret_cast<std::size_t*>(block)[-1] = size;
  live_bytes += size;
  peak_bytes = std::max(peak_bytes, live_bytes);
  ++allocations;
  return block;
}

void* countedOrThrow(std::size_t size, std::size_t alignment) {
  void* block = countedAllocation(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// The alignment must lead to the same header as at allocation, or free would get an address that
// malloc or aligned_alloc never returned.
void countedRelease(void* pointer, std::size_t alignment) noexcept {
  // Deleting a null pointer is valid and must leave the counts unchanged.
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer);
  // Must come before the free, which ends the life of the header too.
  live_bytes -= reinterpret_cast<std::size_t*>(block)[-1];
  std::free(block - headerFor(alignment));
}

std::size_t plain() { return kPlainHeader; }
std::size_t of(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

}  // namespace

std::size_t liveBytes() { return live_bytes; }
std::size_t peakBytes() { return peak_bytes; }
// Starts from the live bytes, not zero, so the peak is never below what is currently held.
void resetPeakBytes() { peak_bytes = live_bytes; }
std::size_t allocationCount() { return allocations; }

}  // namespace potts

using potts::countedAllocation;
using potts::countedOrThrow;
using potts::countedRelease;

void* operator new(std::size_t size) { return countedOrThrow(size, potts::plain()); }
void* operator new[](std::size_t size) { return countedOrThrow(size, potts::plain()); }
// Reports failure as null, since it may not throw.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return countedAllocation(size, potts::plain());
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return countedAllocation(size, potts::plain());
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return countedOrThrow(size, potts::of(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return countedOrThrow(size, potts::of(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return countedAllocation(size, potts::of(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return countedAllocation(size, potts::of(alignment));
}

void operator delete(void* pointer) noexcept { countedRelease(pointer, potts::plain()); }
void operator delete[](void* pointer) noexcept { countedRelease(pointer, potts::plain()); }
// The size passed in is ignored: the one in the header is what was added to the live bytes.
void operator delete(void* pointer, std::size_t) noexcept { countedRelease(pointer, potts::plain()); }
void operator delete[](void* pointer, std::size_t) noexcept { countedRelease(pointer, potts::plain()); }
// Called when a constructor throws inside a nothrow new expression, so that block leaves the count
// as well.
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  countedRelease(pointer, potts::plain());
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  countedRelease(pointer, potts::plain());
}
void operator delete(void* pointer, std::align_val_t alignment) noexcept {
  countedRelease(pointer, potts::of(alignment));
}
void operator delete[](void* pointer, std::align_val_t alignment) noexcept {
  countedRelease(pointer, potts::of(alignment));
}
void operator delete(void* pointer, std::size_t, std::align_val_t alignment) noexcept {
  countedRelease(pointer, potts::of(alignment));
}
void operator delete[](void* pointer, std::size_t, std::align_val_t alignment) noexcept {
  countedRelease(pointer, potts::of(alignment));
}
void operator delete(void* pointer, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  countedRelease(pointer, potts::of(alignment));
}
void operator delete[](void* pointer, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  countedRelease(pointer, potts::of(alignment));
}
