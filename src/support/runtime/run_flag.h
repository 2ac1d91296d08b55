// A flag that marks one running pass (an indexing run, a knowledge generation). Claimed by at
// most one holder at a time and released by the claim's destructor on every exit path.
#pragma once

#include <mutex>
#include <optional>

namespace quenlow::runtime {

class RunFlag {
 public:
  // Holds the flag; releases it when destroyed. Move-only.
  class Claim {
   public:
    Claim(Claim&& other) noexcept : flag_(other.flag_) { other.flag_ = nullptr; }
    Claim& operator=(Claim&&) = delete;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim() {
      if (flag_) flag_->release();
    }

   private:
    friend class RunFlag;
    explicit Claim(RunFlag* flag) : flag_(flag) {}
    RunFlag* flag_;
  };

  RunFlag() = default;
  RunFlag(const RunFlag&) = delete;
  RunFlag& operator=(const RunFlag&) = delete;

  // The claim when the flag was clear, none while another holder has it. Any thread.
  std::optional<Claim> try_claim() {
    std::lock_guard lock(mutex_);
    if (running_) return std::nullopt;
    running_ = true;
    return Claim(this);
  }

  bool running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }

 private:
  void release() {
    std::lock_guard lock(mutex_);
    running_ = false;
  }

  mutable std::mutex mutex_;  // guards running_
  bool running_ = false;
};

}  // namespace quenlow::runtime
