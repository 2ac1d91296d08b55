// Next-run computation for 10 000 cron expressions (random ones plus sparse ones such as
// 29 February on a Monday, or no match at all up to 2100), in UTC and in America/New_York.
// Prints the mean time per expression and the slowest single expression.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "services/scheduler/cron_expression.h"
#include "services/scheduler/next_run.h"

namespace {

using namespace quenlow::services::scheduler;
using Clock = std::chrono::steady_clock;

constexpr int kExpressions = 10000;

std::string random_field(std::mt19937_64& random, int low, int high) {
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<int> value(low, high);
  switch (kind(random)) {
    case 0:
      return "*";
    case 1:
      return std::to_string(value(random));
    case 2: {
      const int a = value(random);
      return std::to_string(a) + "-" + std::to_string(std::min(high, a + 3));
    }
    default:
      return "*/" + std::to_string(std::uniform_int_distribution<int>(2, 9)(random));
  }
}

std::vector<std::string> expressions() {
  const std::vector<std::string> sparse = {
      "0 0 29 2 1",        "0 0 0 29 2 2 *",    "0 0 30 2 *", "59 23 31 12 6", "0 0 0 1 1 * 2099",
      "0 0 0 29 2 * 2100", "0 0 31 4,6,9,11 *", "0 0 13 * 5", "0 0 29 2 0",    "30 2 29 2 1"};
  std::vector<std::string> out;
  std::mt19937_64 random(42);
  for (int i = 0; out.size() < kExpressions; ++i) {
    if (i % 10 == 0) {
      out.push_back(sparse[(i / 10) % sparse.size()]);
      continue;
    }
    out.push_back(random_field(random, 0, 59) + " " + random_field(random, 0, 23) + " " +
                  random_field(random, 1, 28) + " " + random_field(random, 1, 12) + " " +
                  random_field(random, 0, 6));
  }
  return out;
}

void run(const char* label, const ZoneRules& zone, const std::vector<std::string>& texts) {
  const std::int64_t now = 1772409600;  // 2026-03-02T00:00:00Z
  double total_us = 0;
  double worst_us = 0;
  std::string worst;
  int found = 0;
  for (const auto& text : texts) {
    const auto start = Clock::now();
    const auto expr = try_parse_cron(text);
    const auto next = expr ? next_cron_run(*expr, zone, false, now) : std::nullopt;
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (next) ++found;
    total_us += us;
    if (us > worst_us) {
      worst_us = us;
      worst = text;
    }
  }
  std::printf("%-18s %6zu expressions, %5d with a next run: mean %.2f us, worst %.1f us (\"%s\")\n",
              label, texts.size(), found, total_us / static_cast<double>(texts.size()), worst_us,
              worst.c_str());
}

}  // namespace

int main() {
  const auto texts = expressions();
  for (int round = 0; round < 2; ++round) {
    run("UTC", ZoneRules::fixed(0), texts);
    run("America/New_York", *ZoneRules::named("America/New_York"), texts);
  }
  return 0;
}
