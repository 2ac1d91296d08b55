// Timers as cancellable sleeps.
#pragma once

#include <chrono>

#include "support/runtime/cancellation.h"

namespace quenlow::runtime {

// Sleeps for `duration`. False as soon as `token` is cancelled (at once if it already is).
bool sleep_for(std::chrono::steady_clock::duration duration, const CancellationToken& token);

// Sleeps until `deadline`. False as soon as `token` is cancelled.
bool sleep_until(std::chrono::steady_clock::time_point deadline, const CancellationToken& token);

// Fixed-rate ticks: the n-th tick is due n periods after construction. A tick that is late by
// more than a period starts a new schedule from now instead of firing the missed ones.
// One thread uses an Interval.
class Interval {
 public:
  explicit Interval(std::chrono::steady_clock::duration period);

  // Sleeps until the next tick. False when `token` is cancelled first.
  bool tick(const CancellationToken& token);

 private:
  std::chrono::steady_clock::duration period_;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace quenlow::runtime
