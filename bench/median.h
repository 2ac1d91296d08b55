// The middle of a benchmark's timings.
#pragma once

#include <algorithm>
#include <vector>

namespace quenlow::bench {

// The middle value of `values` (of an even count, the upper of the two middle ones).
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace quenlow::bench
