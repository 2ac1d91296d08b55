// The sink every logger shares: formats one line per record and writes it to the chosen
// stream, or drops it while none is chosen.
#pragma once

#include <spdlog/formatter.h>
#include <spdlog/sinks/sink.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace quenlow::log {

class LineSink final : public spdlog::sinks::sink {
 public:
  LineSink();

  // Where lines go from now on; nullptr drops them. Any thread.
  void set_output(std::FILE* out);

  void log(const spdlog::details::log_msg& msg) override;
  void flush() override;
  // The line layout is fixed; the patterns and formatters spdlog hands out are ignored.
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  std::mutex mutex_;
  std::unique_ptr<spdlog::formatter> formatter_;
  std::FILE* out_ = nullptr;
};

}  // namespace quenlow::log
