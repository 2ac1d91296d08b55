/*
 * Runs the real logger and checks the lines that reach standard output or standard error. Each
 * capturing test sets the filter variable, redirects the stream, calls init, logs, and then takes
 * the lines back with finish(). That order matters, because the environment, the stream
 * descriptors and the logger setup are shared by the whole process. The remaining test checks that
 * loggers are shared by target name.
 */
#include "support/log/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/log/stream_capture.h"

namespace quenlow::log {
namespace {

// Sets or unsets an environment variable for one scope.
class EnvOverride {
 public:
  // Stores the name as a bare pointer, so the string must outlive this object; a literal or
  // constant does.
  EnvOverride(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string at once, because a later setenv or unsetenv may invalidate the pointer
    // from getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    // nullopt removes the variable, which differs from an empty string: that leaves it set but
    // empty.
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  // A copy would restore the old value a second time, possibly over a newer override.
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;
  ~EnvOverride() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  // nullopt means the variable did not exist before, so the destructor unsets it instead of
  // setting it to "".
  std::optional<std::string> old_;
};

struct Record {
  const char* target;
  Level level;
  const char* message;
};

struct CaptureCase {
  const char* name;
  // nullopt runs the case with the filter variable unset, whatever the caller's environment holds.
  std::optional<std::string> env;
  Output output;
  std::vector<Record> records;
  std::vector<std::string> expected;  // each line after its time stamp
};

void PrintTo(const CaptureCase& row, std::ostream* out) {
  *out << row.name;
}

class LoggerCaptureTest : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(LoggerCaptureTest, WritesOneLinePerEnabledRecord) {
  const auto& row = GetParam();
  // Must precede init, so that the row's value is in place when the filter is set up.
  EnvOverride env(kFilterVariable, row.env);
  StreamCapture capture(row.output == Output::kStderr ? stderr : stdout);
  Options options;
  options.output = row.output;
  init(options);
  for (const auto& record : row.records) logger(record.target)->log(record.level, record.message);
  // Restores the stream before the checks below, so a failure message from GoogleTest is not
  // swallowed by the capture file.
  auto lines = capture.finish();

  // 10 for the date, 1 for T, 8 for the time, 7 for the dot and microseconds, 1 for Z and 1 for
  // the space make 28.
  constexpr std::size_t kStampWidth = 28;  // "2024-05-01T10:00:00.123456Z "
  std::vector<std::string> rest;
  for (const auto& line : lines) {
    EXPECT_THAT(line, ::testing::MatchesRegex(
                          "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}Z .*"));
    // A line too short for a stamp is kept whole: it then shows up in the comparison, where substr
    // past its end would throw.
    rest.push_back(line.size() > kStampWidth ? line.substr(kStampWidth) : line);
  }
  // Compares order and count too, so a record that should have been filtered out fails as an extra
  // line.
  EXPECT_EQ(rest, row.expected);
}

// Level names are padded on the left to five columns, hence " INFO" and " WARN" beside "DEBUG". In
// the second case even an error from other::lib is dropped, because a directive is present and
// none covers that target. The last case holds "{}" and "%s" to show that a message is not treated
// as a format string.
INSTANTIATE_TEST_SUITE_P(
    Filters, LoggerCaptureTest,
    ::testing::Values(CaptureCase{"unset_env_on_stdout",
                                  std::nullopt,
                                  Output::kStdout,
                                  {{"quenlow::db", Level::kTrace, "db trace"},
                                   {"quenlow::db", Level::kDebug, "db debug"},
                                   {"quenlow::db", Level::kInfo, "db info"},
                                   {"quenlow::db", Level::kWarn, "db warn"},
                                   {"quenlow::db", Level::kError, "db error"},
                                   {"other::lib", Level::kInfo, "other info"},
                                   {"other::lib", Level::kWarn, "other warn"},
                                   {"other::lib", Level::kError, "other error"}},
                                  {"DEBUG quenlow::db: db debug", " INFO quenlow::db: db info",
                                   " WARN quenlow::db: db warn", "ERROR quenlow::db: db error",
                                   "ERROR other::lib: other error"}},
                      CaptureCase{"quenlow_warn_keeps_debug_on_stderr",
                                  "quenlow=warn",
                                  Output::kStderr,
                                  {{"quenlow", Level::kDebug, "root debug"},
                                   {"quenlow::db", Level::kDebug, "db debug"},
                                   {"other::lib", Level::kError, "other error"}},
                                  {"DEBUG quenlow: root debug", "DEBUG quenlow::db: db debug"}},
                      CaptureCase{"specific_target_keeps_warn",
                                  "quenlow::services::agent=warn",
                                  Output::kStdout,
                                  {{"quenlow::services::agent", Level::kInfo, "agent info"},
                                   {"quenlow::services::agent", Level::kWarn, "agent warn"},
                                   {"quenlow::db", Level::kDebug, "db debug"}},
                                  {" WARN quenlow::services::agent: agent warn",
                                   "DEBUG quenlow::db: db debug"}},
                      CaptureCase{"message_text_is_kept_verbatim",
                                  std::nullopt,
                                  Output::kStdout,
                                  {{"quenlow::app", Level::kInfo, "路径 {} %s: done"}},
                                  {" INFO quenlow::app: 路径 {} %s: done"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LoggerTest, SameTargetGivesSameLogger) {
  // Compares addresses: a repeated call must return the same object, not an equal one.
  EXPECT_EQ(logger("quenlow::same").get(), logger("quenlow::same").get());
  EXPECT_NE(logger("quenlow::same").get(), logger("quenlow::other").get());
  EXPECT_EQ(logger("quenlow::same")->name(), "quenlow::same");
}

TEST(LoggerTest, ExplicitDirectivesReplaceTheEnvironment) {
  // This level would hide the info line, so seeing "shown" proves that the directives in the
  // options won.
  EnvOverride env(kFilterVariable, "quenlow::db=error");
  StreamCapture capture(stdout);
  // The output is left at its default, which must be standard output for the capture to see the
  // line.
  init({.directives = "quenlow::db=info"});
  logger("quenlow::db")->debug("hidden");
  logger("quenlow::db")->info("shown");
  auto lines = capture.finish();
  // Stops the test here on a wrong count, since the next line indexes the first element.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], ::testing::EndsWith(" INFO quenlow::db: shown"));
}

}  // namespace
}  // namespace quenlow::log
