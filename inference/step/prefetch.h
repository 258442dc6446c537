// A hint to the processor to bring the cache line holding `address` into the
// caches. Never faults, whatever the address, and changes no result.
#pragma once

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

namespace potts {

inline void prefetch(const void* address) {
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
  // GCC takes __builtin_prefetch to be free of side effects: it removes the
  // call of a function that does nothing but read and prefetch, the
  // prefetches with it. An asm statement it keeps.
  asm volatile("prefetcht0 (%0)" : : "r"(address));
#elif defined(__GNUC__) && !defined(__clang__) && defined(__aarch64__)
  asm volatile("prfm pldl1keep, [%0]" : : "r"(address));
#elif defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
  _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
  (void)address;
#endif
}

}  // namespace potts
