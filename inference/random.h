// The random source of the sampler and the annealing run.
//
// Every draw is an integer in 0 .. 32767, the range of the Windows C
// run-time's rand(). Where the run-time's RAND_MAX is 32767, rand() itself is
// used. Elsewhere (Linux, macOS: rand() has a wider range there) the module
// has its own generator with the same recurrence as the Windows run-time:
//
//   state = state * 214013 + 2531011  (mod 2^32),  value = (state >> 16) & 0x7FFF
//
// with a state that starts at 1 and is never seeded, so that a freshly loaded
// module yields the same sequence on every platform. The state lives as long
// as the loaded module: each call continues the sequence.
//
//   double u = potts::uniformDraw();        // generatorValue() / 32767.0, in [0, 1]
//
//   potts::ScriptedGenerator script({0, 32767});   // tests: exact draws
//   potts::uniformDraw();                          // 0.0
//   potts::uniformDraw();                          // 1.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace potts {

constexpr std::int32_t kGeneratorMax = 32767;
constexpr std::int32_t kGeneratorValueCount = kGeneratorMax + 1;

#if RAND_MAX == 32767
// The run-time's rand() has the specified range: it is the generator, and
// its state, hidden inside the run-time, cannot be copied.
constexpr bool kOwnGenerator = false;
#else
constexpr bool kOwnGenerator = true;
#endif

// The next integer of the sequence, in 0 .. 32767.
std::int32_t generatorValue();

// The draw that a generator value gives: value / 32767.0, so both 0.0 and
// 1.0 occur. Everything that turns generator values into draws goes through
// this one expression, so that a table built from it matches the draws bit
// for bit.
inline double drawFromValue(std::int32_t value) {
  return static_cast<double>(value) / static_cast<double>(kGeneratorMax);
}

// drawFromValue(generatorValue()).
double uniformDraw();

// For tests only; the module itself never calls it. Puts the own generator
// back to its state in a freshly loaded module (1). Where rand() is the
// generator it calls srand(1), the run-time's own initial state, which on
// Windows yields the same sequence as the own generator from state 1.
void resetGenerator();

// One step of the own generator's recurrence on a state held by the caller.
inline std::int32_t advanceGeneratorState(std::uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
}

// The state after `count` more values, in one affine map: state -> a * state + c.
struct GeneratorJump {
  std::uint32_t multiplier;
  std::uint32_t increment;
  std::uint32_t apply(std::uint32_t state) const { return multiplier * state + increment; }
};
GeneratorJump generatorJump(std::uint32_t count);

// The own generator's state, for code that draws many values in a row and
// wants to advance a local copy (and look ahead on it) instead of calling
// generatorValue() each time; it must write the copy back before anything
// else draws. Null where rand() is the generator or while a
// ScriptedGenerator is in force: such code then draws through
// generatorValue().
std::uint32_t* ownGeneratorState();

// Test facility: while it lives, generatorValue() returns the given values in
// order; once they are used up it falls back to the generator underneath.
// Counts every draw taken while it lives. Scripts nest; the innermost one is
// in force.
class ScriptedGenerator {
 public:
  explicit ScriptedGenerator(std::vector<std::int32_t> values = {});
  ~ScriptedGenerator();
  ScriptedGenerator(const ScriptedGenerator&) = delete;
  ScriptedGenerator& operator=(const ScriptedGenerator&) = delete;

  // Draws taken since construction, scripted or not.
  std::size_t draws() const { return draws_; }
  // Scripted values not yet used.
  std::size_t remaining() const { return values_.size() - next_; }

  // For generatorValue(): the next value.
  std::int32_t next();

 private:
  std::vector<std::int32_t> values_;
  std::size_t next_ = 0;
  std::size_t draws_ = 0;
  ScriptedGenerator* previous_;
};

}  // namespace potts
