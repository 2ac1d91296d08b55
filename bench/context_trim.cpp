// A long request's figures and trimming as the agent loop makes them (each message estimated
// once, the counts summed for the usage figures and handed to the trimming, which says what the
// request leaves out instead of copying what it keeps) against one estimate
// pass over the same messages, caches cold for both, in pairs A B A B. Prints the median times
// and the median of the pairs' ratios. Goal: at most 2x.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "median.h"
#include "services/context/token_estimate.h"
#include "services/context/trim.h"

namespace {

using quenlow::records::ChatCompletionMessage;
using quenlow::records::Conversation;

constexpr std::size_t kMessages = 2000;
constexpr std::size_t kMessageBytes = 2048;
constexpr int kRounds = 7;

// About 2 KB of text: tool output in ASCII for tool messages, mixed Chinese and English prose
// for the others.
std::string content(std::size_t i, bool tool) {
  const std::string piece =
      tool ? "src/services/context/trim.cpp:42: if (total <= budget) return false; // keep\n"
           : "用户希望把报告整理成表格，The quick brown fox jumps over the lazy dog. 并附上来源。";
  std::string out = std::to_string(i) + " ";
  while (out.size() + piece.size() <= kMessageBytes) out += piece;
  out.append(kMessageBytes - out.size(), 'z');
  return out;
}

ChatCompletionMessage message(std::string role, std::string text) {
  return {std::move(text), std::nullopt, std::move(role), std::nullopt, std::nullopt};
}

// system, then user → assistant with a call → tool result → assistant, over and over.
Conversation conversation() {
  Conversation messages;
  messages.push_back(message("system", content(0, false)));
  for (std::size_t i = 1; messages.size() < kMessages; ++i) {
    switch (i % 4) {
      case 1:
        messages.push_back(message("user", content(i, false)));
        break;
      case 2:
        messages.push_back(message("assistant", content(i, false)));
        messages.back().tool_calls = std::vector<quenlow::records::ToolCall>{
            {{"{\"file_path\":\"a\"}", "Read"}, "call_" + std::to_string(i), "function"}};
        break;
      case 3:
        messages.push_back(message("tool", content(i, true)));
        break;
      default:
        messages.push_back(message("assistant", content(i, false)));
    }
  }
  return messages;
}

// Evicts the caches, so every timed pass reads its bytes from memory.
void flush_caches(std::vector<char>& scratch) {
  for (std::size_t i = 0; i < scratch.size(); i += 64) {
    scratch[i] = static_cast<char>(scratch[i] + 1);
  }
}

// One timed call of f, on cold caches.
template <typename F>
double cold_seconds(std::vector<char>& scratch, F&& f) {
  flush_caches(scratch);
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using quenlow::bench::median;

}  // namespace

int main() {
  namespace context = quenlow::services::context;
  std::vector<char> scratch(std::size_t{64} << 20);
  const Conversation messages = conversation();
  // A window whose 80 % holds about half of the request, so trimming drops many units.
  const std::uint64_t window = context::estimate_request_tokens(messages) * 5 / 8;

  std::size_t bytes = 0;
  for (const auto& message : messages) bytes += quenlow::records::content_text(message)->size();
  std::uint64_t estimate = 0;
  std::size_t kept = 0;
  std::vector<double> estimates, loop_paths, counted_twice, ratios, twice_ratios;
  for (int round = 0; round < kRounds; ++round) {
    estimates.push_back(
        cold_seconds(scratch, [&] { estimate += context::estimate_request_tokens(messages); }));
    loop_paths.push_back(cold_seconds(scratch, [&] {
      const std::vector<std::uint64_t> tokens = context::estimate_each_message(messages);
      for (const std::uint64_t count : tokens) estimate += count;
      const auto left_out = context::request_left_out(messages, window, tokens);
      kept += messages.size();
      if (left_out) {
        ++kept;  // the notice
        for (const auto& [begin, end] : left_out->ranges) kept -= end - begin;
      }
    }));
    // For comparison, the trimming counting the messages again into a cut copy.
    counted_twice.push_back(cold_seconds(scratch, [&] {
      estimate += context::estimate_request_tokens(messages);
      const auto trimmed = context::trimmed_context_messages(messages, window);
      kept += trimmed ? trimmed->size() : messages.size();
    }));
    ratios.push_back(loop_paths.back() / estimates.back());
    twice_ratios.push_back(counted_twice.back() / estimates.back());
  }
  std::printf("%zu messages, %.1f MB, caches cold, %d pairs A B\n", messages.size(),
              static_cast<double>(bytes) / 1e6, kRounds);
  std::printf("  one estimate pass                       %7.3f ms\n", median(estimates) * 1e3);
  std::printf("  estimate + trim (each message counted once) %7.3f ms\n", median(loop_paths) * 1e3);
  std::printf("  ratio of the pairs: median %.2fx (goal <= 2x)\n", median(ratios));
  std::printf("  the trim counting again                  %7.3f ms, ratio %.2fx\n",
              median(counted_twice) * 1e3, median(twice_ratios));
  std::printf("  (kept %zu, estimate %llu)\n", kept, static_cast<unsigned long long>(estimate));
  return 0;
}
