// The address and token of a `quenlow --headless --listen` a benchmark started.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "child_process.h"

namespace quenlow::bench {

struct Bridge {
  int port = 0;
  std::string token;
};

// Waits for the line the program prints on standard error once it listens; ends the benchmark
// when none comes within a minute.
inline Bridge read_address(e2e::ChildProcess& app) {
  using namespace std::chrono_literals;
  static const std::regex line(
      R"(web bridge on http://127\.0\.0\.1:(\d+)/#quenlow-token=([0-9a-f]{64}))");
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::smatch match;
    const std::string errors = app.error_output();
    if (std::regex_search(errors, match, line)) return {std::stoi(match[1]), match[2]};
    std::this_thread::sleep_for(20ms);
  }
  std::fprintf(stderr, "the bridge never listened: %s\n", app.error_output().c_str());
  std::exit(1);
}

}  // namespace quenlow::bench
