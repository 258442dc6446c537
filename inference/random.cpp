/*
 * Serves each draw from the innermost live script, else from rand() or the own recurrence. Scripts
 * form a stack linked by previous_. A spent one passes the request down, and each script reached
 * counts the draw.
 */
#include "inference/random.h"

#include <stdexcept>
#include <utility>

namespace potts {

namespace {

// The own generator's state, for the life of the loaded module. Where rand()
// is the generator it stays unused.
std::uint32_t generator_state = 1;

// The innermost live script, or null.
ScriptedGenerator* active_script = nullptr;

std::int32_t unscriptedValue() {
#if RAND_MAX == 32767
  return static_cast<std::int32_t>(std::rand());
#else
  return advanceGeneratorState(generator_state);
#endif
}

}  // namespace

std::int32_t generatorValue() {
  if (active_script != nullptr) return active_script->next();
  return unscriptedValue();
}

double uniformDraw() { return drawFromValue(generatorValue()); }

void resetGenerator() {
#if RAND_MAX == 32767
  std::srand(1);
#endif
  generator_state = 1;
}

GeneratorJump generatorJump(std::uint32_t count) {
  GeneratorJump result{1u, 0u};
  GeneratorJump power{214013u, 2531011u};  // one value
  // Repeated squaring: power is the map for 1, 2, 4, ... values, and the set bits of count pick
  // those to compose; 5 composes 1 and 4.
  while (count != 0) {
    if (count & 1u) {
      result = {power.multiplier * result.multiplier,
                power.multiplier * result.increment + power.increment};
    }
    power = {power.multiplier * power.multiplier,
             power.multiplier * power.increment + power.increment};
    count >>= 1;
  }
  return result;
}

std::uint32_t* ownGeneratorState() {
  if (!kOwnGenerator || active_script != nullptr) return nullptr;
  return &generator_state;
}

ScriptedGenerator::ScriptedGenerator(std::vector<std::int32_t> values)
    : values_(std::move(values)), previous_(active_script) {
  for (const std::int32_t value : values_) {
    if (value < 0 || value > kGeneratorMax)
      throw std::invalid_argument("scripted generator values lie in 0 .. 32767");
  }
  // Set only after the checks: a constructor that throws runs no destructor to restore the
  // pointer.
  active_script = this;
}

// Scripts must end in reverse order of construction, or active_script could point at a dead one.
ScriptedGenerator::~ScriptedGenerator() { active_script = previous_; }

std::int32_t ScriptedGenerator::next() {
  ++draws_;
  if (next_ < values_.size()) return values_[next_++];
  return previous_ != nullptr ? previous_->next() : unscriptedValue();
}

}  // namespace potts
