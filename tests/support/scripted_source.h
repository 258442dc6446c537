// A random source for tests: the given values in order, then those of the
// source underneath (by default a generator of its own from state 1, as in
// a freshly loaded module). Counts every value it gives.
//
//   potts::ScriptedSource source({0, 32767});
//   source.uniformDraw();   // 0.0
//   source.uniformDraw();   // 1.0
//   source.next();          // 41, the generator's first value
//   source.draws();         // 3
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/random_source.h"

namespace potts {

class ScriptedSource final : public RandomSource {
 public:
  explicit ScriptedSource(std::vector<std::int32_t> values = {}, RandomSource* underneath = nullptr)
      : values_(std::move(values)), underneath_(underneath != nullptr ? underneath : &own_) {
    for (const std::int32_t value : values_) {
      if (value < 0 || value > kGeneratorMax)
        throw std::invalid_argument("scripted values lie in 0 .. 32767");
    }
  }

  void fill(std::int32_t* values, std::size_t count) override {
    draws_ += count;
    std::size_t n = 0;
    for (; n < count && next_ < values_.size(); ++n) values[n] = values_[next_++];
    if (n < count) underneath_->fill(values + n, count - n);
    ++fills_;
  }

  // Values given since construction, scripted or not.
  std::size_t draws() const { return draws_; }
  // Scripted values not yet given.
  std::size_t remaining() const { return values_.size() - next_; }
  // Calls of fill (a block counts once).
  std::size_t fills() const { return fills_; }

 private:
  std::vector<std::int32_t> values_;
  std::size_t next_ = 0;
  std::size_t draws_ = 0;
  std::size_t fills_ = 0;
  LcgSource own_;
  RandomSource* underneath_;
};

}  // namespace potts

namespace potts {

// Passes every request on to the source it points at, which a test may
// change between steps (a sampler keeps the source it was built with).
class RedirectedSource final : public RandomSource {
 public:
  explicit RedirectedSource(RandomSource* target = nullptr) : target(target) {}
  void fill(std::int32_t* values, std::size_t count) override { target->fill(values, count); }
  RandomSource* target;
};

}  // namespace potts
