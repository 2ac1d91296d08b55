// Trimming a long request against one estimate pass over the same messages, caches cold for
// both. Prints the best times and the ratios to the estimate pass.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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

// The best of kRounds timed calls of f(round), each on cold caches.
template <typename F>
double best_seconds(std::vector<char>& scratch, F&& f) {
  double best = 1e9;
  for (std::size_t round = 0; round < kRounds; ++round) {
    flush_caches(scratch);
    const auto start = std::chrono::steady_clock::now();
    f(round);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main() {
  using quenlow::services::context::estimate_request_tokens;
  using quenlow::services::context::trim_context_messages;
  std::vector<char> scratch(std::size_t{64} << 20);
  const Conversation messages = conversation();
  // A window whose 80 % holds about half of the request, so trimming drops many units.
  const std::uint64_t window = estimate_request_tokens(messages) * 5 / 8;

  std::size_t bytes = 0;
  for (const auto& message : messages) bytes += quenlow::records::content_text(message)->size();
  std::uint64_t estimate = 0;
  const double one_estimate =
      best_seconds(scratch, [&](std::size_t) { estimate += estimate_request_tokens(messages); });

  // Trimming replaces its list, so every round gets its own copy.
  std::vector<Conversation> copies(2 * kRounds, messages);
  std::size_t kept = 0;
  const double trim_only = best_seconds(scratch, [&](std::size_t round) {
    trim_context_messages(copies[round], window);
    kept += copies[round].size();
  });
  const double estimate_and_trim = best_seconds(scratch, [&](std::size_t round) {
    auto& list = copies[kRounds + round];
    estimate += estimate_request_tokens(list);
    trim_context_messages(list, window);
    kept += list.size();
  });

  std::printf("%zu messages, %.1f MB, caches cold: one estimate pass %.3f ms\n", messages.size(),
              static_cast<double>(bytes) / 1e6, one_estimate * 1e3);
  std::printf("  trim (estimates every message)  %7.3f ms  ratio to one estimate %.2f\n",
              trim_only * 1e3, trim_only / one_estimate);
  std::printf("  estimate + trim                 %7.3f ms  ratio to one estimate %.2f\n",
              estimate_and_trim * 1e3, estimate_and_trim / one_estimate);
  std::printf("  (kept %zu, estimate %llu)\n", kept, static_cast<unsigned long long>(estimate));
  return 0;
}
