// The random source of the sampler and the annealing run.
//
// Every value is an integer in 0 .. 32767, the range of the Windows C
// run-time's rand(), and a draw is value / 32767.0, so both 0.0 and 1.0
// occur. Whoever runs the chain hands it the source it draws from; nothing
// below reaches a generator of its own. The module's entry point owns the
// one that lives as long as the loaded module (ModuleGenerator): where the
// run-time's RAND_MAX is 32767 (Windows) that is rand() itself, read ahead
// (ReadAheadRandSource); elsewhere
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

  // Where the sequence is the recurrence below from a state that the
  // source knows: that state, so that a caller can compute the coming
  // values itself (on several threads, from jumps of the recurrence);
  // skip(count) then moves the source past them. Other sources say no.
  virtual bool recurrenceState(std::uint32_t& state) {
    (void)state;
    return false;
  }
  // Only after recurrenceState has said yes.
  virtual void skip(std::uint64_t count) { (void)count; }
};

class RandomSource;

// One step of the Windows run-time's recurrence on a state held by the caller.
inline std::int32_t advanceLcgState(std::uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
}

// The recurrence taken `steps` steps at once: state -> multiplier * state + increment.
struct LcgStride {
  std::uint32_t multiplier;
  std::uint32_t increment;
};
// Reduced to 32 bits by hand in 64: MSVC (up to 19.22) warns of an overflow
// where unsigned arithmetic wraps in a constant expression.
constexpr LcgStride lcgStride(std::size_t steps) {
  std::uint64_t multiplier = 1u;
  std::uint64_t increment = 0u;
  for (; steps > 0; --steps) {
    multiplier = (multiplier * 214013u) & 0xFFFFFFFFu;
    increment = (increment * 214013u + 2531011u) & 0xFFFFFFFFu;
  }
  return {static_cast<std::uint32_t>(multiplier), static_cast<std::uint32_t>(increment)};
}

// The recurrence taken `steps` steps at once, for any number of steps: by
// squaring, in about 2 log2(steps) multiplications.
inline LcgStride lcgJump(std::uint64_t steps) {
  std::uint32_t multiplier = 1u, increment = 0u;       // the jump so far
  std::uint32_t square_multiplier = 214013u, square_increment = 2531011u;  // 2^k steps
  for (; steps > 0; steps >>= 1) {
    if (steps & 1u) {
      multiplier = multiplier * square_multiplier;
      increment = increment * square_multiplier + square_increment;
    }
    square_increment = square_increment * square_multiplier + square_increment;
    square_multiplier = square_multiplier * square_multiplier;
  }
  return {multiplier, increment};
}

inline std::uint32_t jumpLcgState(std::uint32_t state, std::uint64_t steps) {
  const LcgStride jump = lcgJump(steps);
  return state * jump.multiplier + jump.increment;
}

// The next `count` values of the recurrence from `state`, and `state` left
// after the last of them. One step depends on the one before, so a block
// computed step by step waits on a multiply-add per value, a real share of
// the sampler's step; eight streams that each take every eighth value
// (stream s from the state s + 1 steps on, each moving eight steps at once)
// give the same values in the same places without that wait. Eight, not
// four: with four, a compiler that puts the streams in one vector register
// is back to one chain (GCC at -O2 does).
inline void fillLcgValues(std::uint32_t& state, std::int32_t* values, std::size_t count) {
  constexpr std::size_t kStreams = 8;
  constexpr LcgStride kStride = lcgStride(kStreams);
  std::uint32_t local = state;
  if (count < kStreams) {
    // Starting the streams would take more steps than these values do.
    for (std::size_t n = 0; n < count; ++n) values[n] = advanceLcgState(local);
    state = local;
    return;
  }
  std::uint32_t streams[kStreams];
  for (std::size_t s = 0; s < kStreams; ++s) {
    advanceLcgState(local);
    streams[s] = local;
  }
  const auto value = [](std::uint32_t stream) { return static_cast<std::int32_t>((stream >> 16) & 0x7FFFu); };
  std::size_t n = 0;
  for (; count - n > kStreams; n += kStreams) {
    for (std::size_t s = 0; s < kStreams; ++s) values[n + s] = value(streams[s]);
    for (std::size_t s = 0; s < kStreams; ++s) streams[s] = streams[s] * kStride.multiplier + kStride.increment;
  }
  // The last one to eight values come from the streams as they stand, so
  // that no state has to be taken out of them inside the loop above.
  for (std::size_t s = 0; n + s < count; ++s) values[n + s] = value(streams[s]);
  state = streams[count - n - 1];
}

// The Windows run-time's recurrence with a state of its own, from 1.
class LcgSource final : public RandomSource {
 public:
  void fill(std::int32_t* values, std::size_t count) override { fillLcgValues(state, values, count); }
  bool recurrenceState(std::uint32_t& at) override {
    at = state;
    return true;
  }
  void skip(std::uint64_t count) override { state = jumpLcgState(state, count); }

  std::uint32_t state = 1;
};

// The generator of the Microsoft C run-times (msvcrt, the Universal C
// Runtime), read ahead: their rand() is the recurrence above on a state
// that srand(seed) sets to seed. A call of rand() costs several times a
// step of the recurrence, so a block is computed here instead and the
// run-time's state then set to where the block leaves it, which is where
// as many calls of rand() would have left it.
//
// The state shows in each value with its bits 16 .. 30; bit 31 never
// reaches a value or a lower bit, and bits 0 .. 15 are found from three
// consecutive values (of the 65536 candidates, one fits) and confirmed by
// two more; when that fails, the block is drawn from rand() itself. Every
// later block starts with two real calls of rand(), which must give the
// values the known state predicts:
// when other code of the process has moved the generator, the state is
// found afresh. So the values are always those of rand(), and the source
// works with any rand() of that range, the Microsoft recurrence or not.
//
// Rand and Srand are the run-time's functions (tests pass their own).
template <int (*Rand)(), void (*Srand)(unsigned)>
class ReadAheadRandSource final : public RandomSource {
 public:
  void fill(std::int32_t* values, std::size_t count) override {
    if (pending_count_ > 0) {
      // Values drawn to check the state that did not fit it, in order.
      std::size_t n = 0;
      for (; n < count && pending_next_ < pending_count_; ++n) values[n] = pending_[pending_next_++];
      if (pending_next_ == pending_count_) pending_count_ = pending_next_ = 0;
      if (n < count) fill(values + n, count - n);
      return;
    }
    if (count < kFewestToReadAhead) {
      // Drawn from rand() itself, with the known state following along, so
      // that the next block's check compares rand() with where it stands.
      for (std::size_t n = 0; n < count; ++n) {
        values[n] = Rand();
        if (known_) known_ = values[n] == advanceLcgState(state_);
      }
      return;
    }
    std::size_t n = 0;
    if (known_) {
      // Two real values: a generator moved by other code passes this with a
      // chance of 2^-30, one value would pass it with 2^-15.
      while (n < kCheckedValues) values[n++] = Rand();
      for (std::size_t k = 0; k < kCheckedValues; ++k)
        known_ = known_ && values[k] == advanceLcgState(state_);
    }
    if (!known_) {
      // Three values to find the state from, two more to confirm it.
      while (n < 5) values[n++] = Rand();
      known_ = solve(values) && advanceLcgState(state_) == values[3] &&
               advanceLcgState(state_) == values[4];
      if (!known_) {
        for (; n < count; ++n) values[n] = Rand();
        return;
      }
    }
    fillLcgValues(state_, values + n, count - n);
    Srand(state_);
  }

  // The state that rand() stands at, once two real values have shown that
  // nothing else moved it (they are taken back with srand).
  // When they do not fit, they are kept for the next fill, which gives them
  // first, as drawn.
  bool recurrenceState(std::uint32_t& at) override {
    if (!known_ || pending_count_ > 0) return false;
    std::uint32_t ahead = state_;
    for (std::size_t k = 0; k < kCheckedValues; ++k) {
      pending_[k] = Rand();
      known_ = known_ && pending_[k] == advanceLcgState(ahead);
    }
    if (!known_) {
      pending_count_ = kCheckedValues;
      return false;
    }
    Srand(state_);
    at = state_;
    return true;
  }
  void skip(std::uint64_t count) override {
    state_ = jumpLcgState(state_, count);
    Srand(state_);
  }

  // Fewer values are drawn from rand() itself.
  static constexpr std::size_t kFewestToReadAhead = 16;
  static constexpr std::size_t kCheckedValues = 2;

 private:
  // The state after three consecutive values, if exactly one fits them.
  bool solve(const std::int32_t* three) {
    int found = 0;
    for (std::uint32_t low = 0; low < 0x10000u; ++low) {
      std::uint32_t state = static_cast<std::uint32_t>(three[0]) << 16 | low;
      if (advanceLcgState(state) != three[1] || advanceLcgState(state) != three[2]) continue;
      state_ = state;
      ++found;
    }
    return found == 1;
  }

  bool known_ = false;
  std::uint32_t state_ = 0;
  std::int32_t pending_[kCheckedValues] = {};
  std::size_t pending_count_ = 0;
  std::size_t pending_next_ = 0;
};

#if RAND_MAX == 32767
namespace detail {
inline int runTimeRand() { return std::rand(); }
inline void runTimeSrand(unsigned seed) { std::srand(seed); }
}  // namespace detail
using ModuleGenerator = ReadAheadRandSource<detail::runTimeRand, detail::runTimeSrand>;
#else
using ModuleGenerator = LcgSource;
#endif

}  // namespace potts
