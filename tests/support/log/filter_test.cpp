/*
 * Checks how a string of log directives decides the level of each target. Every table row is
 * parsed into one LogFilter, which is then asked for the level of several targets. The rows
 * together fix the precedence between the built-in debug level for quenlow, directives for a
 * target, and a bare default level.
 */
#include "support/log/filter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quenlow::log {
namespace {

namespace level = spdlog::level;

struct Expectation {
  const char* target;
  level::level_enum level;
};

// One directive string with the levels it must give. The name becomes part of the test's name, so
// it must be unique and use only letters, digits and underscores.
struct FilterCase {
  const char* name;
  const char* env;
  std::vector<Expectation> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const FilterCase& row, std::ostream* out) {
  *out << row.name;
}

class LogFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LogFilterTest, ResolvesEachTarget) {
  const auto& row = GetParam();
  auto filter = LogFilter::parse(row.env);
  for (const auto& expectation : row.expected) {
    // Levels are compared as text so that a failure shows their names rather than enum numbers.
    EXPECT_EQ(level::to_string_view(filter.level_for(expectation.target)),
              level::to_string_view(expectation.level))
        << "target " << expectation.target;
  }
}

// With no usable directive, other targets get err; once one directive parses, targets that nothing
// matches are off. That is why hyper=loud alone leaves hyper at err, but beside tokio=info it is
// off. A target matches itself and what follows it after "::", so quenlow::services::agent does
// not cover quenlow::services::agents. A directive for quenlow itself is overridden by debug,
// while one for a deeper target keeps its level. Numbers count up from 1 for err, so 3 is info.
// For repeated targets or defaults the last one wins.
INSTANTIATE_TEST_SUITE_P(
    Directives, LogFilterTest,
    ::testing::Values(
        FilterCase{"unset",
                   "",
                   {{"quenlow", level::debug},
                    {"quenlow::db", level::debug},
                    {"quenlow::services::agent", level::debug},
                    {"hyper", level::err},
                    {"", level::err}}},
        FilterCase{
            "fixed_directive_replaces_env_for_quenlow",
            "quenlow=warn",
            {{"quenlow", level::debug}, {"quenlow::db", level::debug}, {"other", level::off}}},
        FilterCase{"more_specific_env_directive_keeps_its_level",
                   "quenlow::services::agent=warn",
                   {{"quenlow::services::agent", level::warn},
                    {"quenlow::services::agent::stream", level::warn},
                    {"quenlow::services", level::debug},
                    {"quenlow::services::agents", level::debug},
                    {"other", level::off}}},
        FilterCase{"bare_level_sets_the_default",
                   "warn,quenlow::db=info",
                   {{"quenlow::db", level::info},
                    {"quenlow::db::init", level::info},
                    {"quenlow::dbx", level::debug},
                    {"quenlow", level::debug},
                    {"hyper", level::warn}}},
        FilterCase{"prefix_matches_only_at_path_boundaries",
                   "hyper=info",
                   {{"hyper", level::info},
                    {"hyper::client", level::info},
                    {"hyperx", level::off},
                    {"quenlow", level::debug}}},
        FilterCase{"target_can_be_switched_off",
                   "info,hyper=off",
                   {{"hyper::proto", level::off}, {"reqwest", level::info}}},
        FilterCase{"bare_target_enables_every_level",
                   "mycrate",
                   {{"mycrate::x", level::trace}, {"other", level::off}}},
        FilterCase{"blanks_and_case_are_ignored",
                   " Warn , quenlow::db = TRACE ,",
                   {{"quenlow::db", level::trace}, {"other", level::warn}}},
        FilterCase{"numeric_levels", "1,h2=3", {{"h2", level::info}, {"other", level::err}}},
        FilterCase{"unparsable_directives_are_skipped",
                   "hyper=loud,a[span]=info,=warn",
                   {{"hyper", level::err}, {"a", level::err}, {"quenlow", level::debug}}},
        FilterCase{"unparsable_beside_valid",
                   "hyper=loud,tokio=info",
                   {{"hyper", level::off}, {"tokio", level::info}}},
        FilterCase{"later_directive_for_same_target_wins",
                   "error,warn,hyper=info,hyper=error",
                   {{"hyper", level::err}, {"other", level::warn}}},
        FilterCase{"quenlow_below_root_may_be_raised",
                   "quenlow::db=trace",
                   {{"quenlow::db", level::trace}, {"quenlow::app", level::debug}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quenlow::log
