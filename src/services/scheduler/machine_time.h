// What a next-run computation reads of the machine: the clock and the local time zone. The
// scheduler passes SystemTime; tests pass fixed ones.
#pragma once

#include <chrono>

#include "services/scheduler/zone_rules.h"

namespace quenlow::services::scheduler {

class MachineTime {
 public:
  virtual ~MachineTime() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
  virtual ZoneRules local_zone() const = 0;
};

// The real clock and the zone TZ or /etc/localtime names at the moment of each call.
class SystemTime final : public MachineTime {
 public:
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now();
  }
  ZoneRules local_zone() const override { return ZoneRules::machine(); }
};

// A fixed instant and zone.
class FixedTime final : public MachineTime {
 public:
  FixedTime(std::chrono::system_clock::time_point now, ZoneRules zone) : now_(now), zone_(zone) {}
  std::chrono::system_clock::time_point now() const override { return now_; }
  ZoneRules local_zone() const override { return zone_; }

 private:
  std::chrono::system_clock::time_point now_;
  ZoneRules zone_;
};

}  // namespace quenlow::services::scheduler
