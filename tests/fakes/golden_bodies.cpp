/*
 * Keeps named request bodies in one text file and compares new bodies with them. A lookup reads
 * the whole file and takes the first line whose name matches; an update swaps or appends a line
 * and writes everything back. Both run under one mutex, taken by the public functions because the
 * helpers do no locking.
 */
#include "fakes/golden_bodies.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

namespace quenlow::fakes {
namespace {

std::mutex file_mutex;

std::vector<std::string> golden_lines() {
  std::ifstream file(QUENLOW_INFERENCE_GOLDEN, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(std::move(line));
  return lines;
}

// The space must match too: for the name `chat`, the line `chat_tools {}` passes starts_with but
// has `_` at index 4.
bool is_line_of(const std::string& line, std::string_view name) {
  return line.size() > name.size() && line.starts_with(name) && line[name.size()] == ' ';
}

void write_golden(std::string_view name, const std::string& body) {
  std::vector<std::string> lines = golden_lines();
  const std::string entry = std::string(name) + " " + body;
  bool replaced = false;
  for (std::string& line : lines) {
    if (is_line_of(line, name)) {
      line = entry;
      replaced = true;
    }
  }
  if (!replaced) lines.push_back(entry);
  std::ofstream file(QUENLOW_INFERENCE_GOLDEN, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) file << line << '\n';
}

}  // namespace

std::string golden_body(std::string_view name) {
  std::lock_guard lock(file_mutex);
  for (const std::string& line : golden_lines()) {
    if (is_line_of(line, name)) return line.substr(name.size() + 1);
  }
  return {};
}

bool matches_golden_body(std::string_view name, const std::string& body) {
  const char* write = std::getenv("QUENLOW_WRITE_GOLDEN");
  if (write && std::string_view(write) == "1") {
    std::lock_guard lock(file_mutex);
    write_golden(name, body);
    return true;
  }
  // golden_body takes the mutex itself and std::mutex is not recursive, so the lock above ends
  // with the write branch.
  return golden_body(name) == body;
}

std::string masked(std::string body,
                   const std::vector<std::pair<std::string, std::string>>& placeholders) {
  for (const auto& [placeholder, text] : placeholders) {
    if (text.empty()) continue;
    const std::string quoted = nlohmann::json(text).dump();
    const std::string escaped = quoted.substr(1, quoted.size() - 2);
    // The search resumes after the inserted placeholder, so one that contains the text is not
    // replaced again without end.
    for (std::size_t at = body.find(escaped); at != std::string::npos;
         at = body.find(escaped, at + placeholder.size())) {
      body.replace(at, escaped.size(), placeholder);
    }
  }
  return body;
}

}  // namespace quenlow::fakes
