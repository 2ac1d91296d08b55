/*
 * Turns each record into one line stamped in UTC and writes it to the current stream. One mutex
 * guards both the stream and the formatter, so lines from several threads don't mix and a switch
 * of stream falls between two lines.
 */
#include "support/log/line_sink.h"

#include <spdlog/pattern_formatter.h>

#include <string_view>

namespace quenlow::log {

namespace {

// Upper-case level names, right-aligned to one width.
std::string_view level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return "TRACE";
    case spdlog::level::debug:
      return "DEBUG";
    case spdlog::level::info:
      return " INFO";
    case spdlog::level::warn:
      return " WARN";
    case spdlog::level::err:
      return "ERROR";
    case spdlog::level::critical:
      return " CRIT";
    default:
      return "  OFF";
  }
}

class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    auto name = level_name(msg.level);
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelFlag>();
  }
};

std::unique_ptr<spdlog::formatter> make_formatter() {
  auto formatter =
      std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc, "\n");
  // The flag must be added before set_pattern, which compiles the pattern with the flags known by
  // then.
  formatter->add_flag<LevelFlag>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %* %n: %v");
  return formatter;
}

}  // namespace

LineSink::LineSink() : formatter_(make_formatter()) {}

void LineSink::set_output(std::FILE* out) {
  std::lock_guard lock(mutex_);
  // The old stream is flushed but left open; the sink does not close it.
  if (out_) std::fflush(out_);
  out_ = out;
}

void LineSink::log(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  // Held while formatting too, as pattern_formatter caches the broken-down time between calls.
  std::lock_guard lock(mutex_);
  if (!out_) return;
  formatter_->format(msg, line);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void LineSink::flush() {
  std::lock_guard lock(mutex_);
  if (out_) std::fflush(out_);
}

}  // namespace quenlow::log
