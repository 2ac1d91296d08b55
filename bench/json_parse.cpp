// The strict reader against nlohmann::json::parse on the same 10 MB documents.
// Prints each parser's best time and their ratio (target: strict ≤ 1.5× the library's).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "support/json/json.h"

namespace {

// A chat export: many message records with Chinese and ASCII text, numbers and nested parts.
std::string chat_export(std::size_t target_bytes) {
  std::string out = "[";
  for (int i = 0; out.size() < target_bytes; ++i) {
    if (i > 0) out += ',';
    out += R"({"id":)" + std::to_string(i) + R"(,"message_id":"msg-)" + std::to_string(i * 7919) +
           R"(","chat_id":"c1","sequence":)" + std::to_string(i) +
           R"(,"role":"assistant","parts":[{"type":"text","text":"你好，这是第)" +
           std::to_string(i) +
           R"(条消息。The quick brown fox jumps over the lazy dog.\n\"quoted\""},)"
           R"({"type":"tool","name":"Read","input":{"path":"/tmp/a.txt","limit":2000},"ok":true}],)"
           R"("metadata":{"usage":{"prompt_tokens":1234,"completion_tokens":56},"cost":0.00123},)"
           R"("created_at":"2026-12-15 07:00:00"})";
  }
  return out + "]";
}

// A wide object: one level with many keys.
std::string wide_object(std::size_t target_bytes) {
  std::string out = "{";
  for (int i = 0; out.size() < target_bytes; ++i) {
    if (i > 0) out += ',';
    out += "\"key_" + std::to_string(i) + "\":[" + std::to_string(i) + ",\"value " +
           std::to_string(i) + "\"," + std::to_string(i * 0.5) + ",null,false]";
  }
  return out + "}";
}

template <typename F>
double best_seconds(F&& f) {
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    f();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

void compare(const char* name, const std::string& document) {
  std::size_t sink = 0;
  const double ours = best_seconds([&] { sink += quenlow::json::parse(document).size(); });
  const double library = best_seconds([&] { sink += nlohmann::json::parse(document).size(); });
  std::printf("%-12s %6.1f MB  strict %7.1f ms  nlohmann %7.1f ms  ratio %.2f  (%zu)\n", name,
              static_cast<double>(document.size()) / 1e6, ours * 1e3, library * 1e3, ours / library,
              sink);
}

}  // namespace

int main() {
  compare("chat export", chat_export(10'000'000));
  compare("wide object", wide_object(10'000'000));
}
