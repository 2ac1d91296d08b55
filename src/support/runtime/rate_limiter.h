// A token bucket that paces a producer: each send spends units, the budget refills at a fixed
// rate up to a burst, and a send past the budget answers how long the producer should wait.
// Used to keep output that nobody acknowledges (events to a page) from outrunning its reader.
#pragma once

#include <algorithm>
#include <chrono>

namespace quenlow::runtime {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // `per_second` units refill each second, at most `burst` are held. A rate of 0 or less means
  // no limit. Starts full.
  RateLimiter(double per_second, double burst, Clock::time_point now = Clock::now())
      : per_second_(per_second), burst_(std::max(burst, 1.0)), tokens_(burst_), last_(now) {}

  // Spends `units` now; answers the pause owed before the next send (zero while the budget
  // holds). The budget may go negative by one send, so a send larger than the burst still
  // passes, and is paid for by the pause. One thread.
  std::chrono::nanoseconds spend(double units, Clock::time_point now = Clock::now()) {
    if (per_second_ <= 0) return std::chrono::nanoseconds::zero();
    double elapsed = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    tokens_ = std::min(burst_, tokens_ + elapsed * per_second_) - units;
    if (tokens_ >= 0) return std::chrono::nanoseconds::zero();
    return std::chrono::nanoseconds(static_cast<long long>(-tokens_ / per_second_ * 1e9));
  }

 private:
  double per_second_;
  double burst_;
  double tokens_;
  Clock::time_point last_;
};

}  // namespace quenlow::runtime
