// The random source of the sampler and the annealing run.
//
// Every value is an integer in 0 .. 32767, the range of the Windows C
// run-time's rand(), and a draw is value / 32767.0, so both 0.0 and 1.0
// occur. Whoever runs the chain hands it the source it draws from; nothing
// below reaches a generator of its own. The module's entry point owns the
// one that lives as long as the loaded module (ModuleGenerator): where the
// run-time's RAND_MAX is 32767 (Windows) that is rand() itself; elsewhere
// (Linux, macOS: rand() has a wider range there) a generator with the same
// recurrence as the Windows run-time,
//
//   state = state * 214013 + 2531011  (mod 2^32),  value = (state >> 16) & 0x7FFF
//
// whose state starts at 1 and is never seeded, so that a freshly loaded
// module yields the same sequence on every platform.
//
//   potts::LcgSource source;                  // state 1, as in a fresh module
//   double u = source.uniformDraw();          // drawFromValue(source.next())
//   std::int32_t block[4096];
//   source.fill(block, 4096);                 // the next 4096 values, in order
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace potts {

constexpr std::int32_t kGeneratorMax = 32767;
constexpr std::int32_t kGeneratorValueCount = kGeneratorMax + 1;

// The draw that a generator value gives: value / 32767.0. Everything that
// turns generator values into draws goes through this one expression, so
// that a table built from it matches the draws bit for bit.
inline double drawFromValue(std::int32_t value) {
  return static_cast<double>(value) / static_cast<double>(kGeneratorMax);
}

// A sequence of integers uniform in 0 .. 32767.
class RandomSource {
 public:
  virtual ~RandomSource() = default;

  // The next `count` values of the sequence, in order. A sampler takes a
  // stage's values in blocks; the source ends up exactly where `count`
  // calls of next() would have left it.
  virtual void fill(std::int32_t* values, std::size_t count) = 0;

  std::int32_t next() {
    std::int32_t value;
    fill(&value, 1);
    return value;
  }
  double uniformDraw() { return drawFromValue(next()); }
};

// One step of the Windows run-time's recurrence on a state held by the caller.
inline std::int32_t advanceLcgState(std::uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
}

// The Windows run-time's recurrence with a state of its own, from 1.
class LcgSource final : public RandomSource {
 public:
  void fill(std::int32_t* values, std::size_t count) override {
    std::uint32_t local = state;
    for (std::size_t n = 0; n < count; ++n) values[n] = advanceLcgState(local);
    state = local;
  }

  std::uint32_t state = 1;
};

#if RAND_MAX == 32767
// The C run-time's rand(): its state lives inside the run-time, where other
// code of the process sees it too, and cannot be copied or read ahead.
class RuntimeRandSource final : public RandomSource {
 public:
  void fill(std::int32_t* values, std::size_t count) override {
    for (std::size_t n = 0; n < count; ++n) values[n] = static_cast<std::int32_t>(std::rand());
  }
};
using ModuleGenerator = RuntimeRandSource;
#else
using ModuleGenerator = LcgSource;
#endif

// Whether ModuleGenerator is the run-time's rand() (its position is then
// shared with the rest of the process).
constexpr bool kModuleGeneratorIsRuntimeRand = RAND_MAX == 32767;

}  // namespace potts
