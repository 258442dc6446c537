// How many of its team's threads a call's pieces of steps take, from how
// the pieces before went. Threads make the moves of one thread whatever
// their count, so the count is free to follow the machine's load.
//
// A call starts on as many threads as cores are idle (or on the whole team
// where that is not known). Where other work takes the cores (other
// programs, or calls side by side that each want every core), a thread's
// border steps wait for neighbours that are not running, and the share of
// the threads' time spent waiting rises: a piece then tries half as many
// threads, and the call keeps that count if its steps went faster. A call
// on fewer threads than its team tries twice as many now and then. A try
// that did not pay waits twice as long before the next of its kind. On an
// idle machine the threads wait little and no try is made.
//
//   potts::ThreadsInUse threads(team.size(), potts::ThreadTeam::coresIdle());
//   sampler.max_threads = threads.allowed();
//   ... the piece's `steps` ran on t threads in s seconds, waiting w in all ...
//   threads.ranPiece(t, steps, s, w);
#pragma once

#include <algorithm>
#include <cstdint>

namespace potts {

class ThreadsInUse {
 public:
  // `first` threads for the first pieces (the cores idle at the start,
  // where known), at most the team's size.
  ThreadsInUse(int team_size, int first)
      : most_(std::max(team_size, 1)), current_(std::max(1, std::min(first, most_))) {}

  // The most threads the next piece may take.
  int allowed() const { return trial_ > 0 ? trial_ : current_; }

  // The last piece's `steps` ran on `threads` threads (those the sampler
  // chose of allowed()) in `seconds`, its threads waiting `waited` seconds
  // in all.
  void ranPiece(int threads, std::int64_t steps, double seconds, double waited) {
    since_down_ += seconds;
    since_up_ += seconds;
    // A piece that the sampler ran on fewer threads (a short one, or one
    // that pays for fewer) says nothing of the count allowed.
    if (threads != allowed() || steps <= 0 || !(seconds > 0.0)) return;
    const double rate = static_cast<double>(steps) / seconds;
    if (trial_ > 0) {
      const bool down = trial_ < current_;
      if (rate > current_rate_ * kBetterBy) {
        current_ = trial_;
        current_rate_ = rate;
        down_wait_ = kFirstDownWait;
        up_wait_ = kFirstUpWait;
      } else {
        double& wait = down ? down_wait_ : up_wait_;
        wait = std::min(2.0 * wait, down ? kLongestDownWait : kLongestUpWait);
      }
      trial_ = 0;
      since_down_ = 0.0;
      since_up_ = 0.0;
      return;
    }
    current_rate_ = measured_ ? 0.5 * (current_rate_ + rate) : rate;
    measured_ = true;
    const double share = threads > 1 ? waited / (threads * seconds) : 0.0;
    if (current_ > 1 && share > kTooMuchWaiting && since_down_ >= down_wait_)
      trial_ = std::max(1, current_ / 2);
    else if (current_ < most_ && since_up_ >= up_wait_)
      trial_ = std::min(most_, 2 * current_);
  }

  // Above this share of the threads' time in waits, fewer threads may be
  // faster: on an idle machine grids wait some 4 per cent of it, volumes
  // some 11; threads that share their cores with other work, most of it.
  static constexpr double kTooMuchWaiting = 0.3;
  // A count tried is kept when its steps go this much faster.
  static constexpr double kBetterBy = 1.05;
  // Seconds between tries of fewer threads, and of more, at first and at
  // the longest: a try of more threads on a busy machine may cost its
  // piece's time twice over.
  static constexpr double kFirstDownWait = 0.01;
  static constexpr double kLongestDownWait = 1.0;
  static constexpr double kFirstUpWait = 0.05;
  static constexpr double kLongestUpWait = 2.0;

 private:
  int most_;
  int current_;
  int trial_ = 0;  // the count of a piece that is being tried, else 0
  bool measured_ = false;
  double current_rate_ = 0.0;  // steps a second at current_, smoothed
  double since_down_ = 0.0;
  double since_up_ = 0.0;
  double down_wait_ = kFirstDownWait;
  double up_wait_ = kFirstUpWait;
};

}  // namespace potts
