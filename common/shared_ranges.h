// A loop over 0 .. count - 1 in slices, one a thread of a team, for the
// work of a stage's start and end that treats each index on its own (a
// copy, a pow or an exp per entry): shared out, it gives the same values
// as the one loop.
//
//   shareOut(team, count, kWorth, [&](std::size_t begin, std::size_t end) {
//     for (std::size_t n = begin; n < end; ++n) out[n] = in[n];
//   });
#pragma once

#include <cstddef>

#include "common/thread_team.h"

namespace potts {

// From this many entries a pass is worth the team's threads: below, their
// start costs more than they save.
constexpr std::size_t kEntriesWorthThreads = std::size_t{1} << 17;

// body(begin, end) over slices of 0 .. count - 1, consecutive and in
// order of index: on the team's threads, one slice each, when there is a
// team and count is at least `worth`; else once, on the calling thread,
// over all.
template <class Body>
void shareOut(ThreadTeam* team, std::size_t count, std::size_t worth, Body&& body) {
  if (team == nullptr || team->size() < 2 || count < worth) {
    body(std::size_t{0}, count);
    return;
  }
  const std::size_t threads = static_cast<std::size_t>(team->size());
  team->run(team->size(), [&](int t) {
    const std::size_t slice = static_cast<std::size_t>(t);
    body(count * slice / threads, count * (slice + 1) / threads);
  });
}

template <class Body>
void shareOut(ThreadTeam* team, std::size_t count, Body&& body) {
  shareOut(team, count, kEntriesWorthThreads, body);
}

}  // namespace potts
