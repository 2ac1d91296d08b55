// Our next runs against the npm package cron-parser (pinned in cron_parser/package.json) for
// 10 000 random valid expressions at random instants, in UTC and in America/New_York. Where the
// two dialects differ by design the difference is counted under its reason and listed; any
// other difference fails.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "services/scheduler/next_run.h"
#include "support/json/json.h"
#include "support/time/rfc3339.h"

// POSIX leaves this declaration to the program; the child process gets the environment through it.
extern char** environ;

namespace quenlow::services::scheduler {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// Each expression is tried once per zone, so this makes 20000 cases.
constexpr int kExpressions = 10000;
constexpr const char* kDstZone = "America/New_York";

// Index 0 is January, so month m is read at m - 1. The weekday arrays below need no such shift, as
// Sunday is day 0.
const std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};
const std::array<const char*, 12> kLongMonths = {"january",   "february", "march",    "april",
                                                 "may",       "june",     "july",     "august",
                                                 "september", "october",  "november", "december"};
const std::array<const char*, 7> kDays = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
const std::array<const char*, 7> kLongDays = {"sunday",   "monday", "tuesday", "wednesday",
                                              "thursday", "friday", "saturday"};

// One generated expression in both dialects.
struct Generated {
  std::string ours;
  std::string theirs;
  // Set when neither day field is a wildcard. The two programs then combine the fields
  // differently, so a mismatch is expected and gets listed.
  bool day_fields_both_restricted = false;
};

// Draws random expressions from one engine. Each draw moves the engine on, so adding, removing or
// reordering a call to pick or chance changes all the expressions that follow, even with the same
// seed.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : random_(seed) {}

  Generated next() {
    const bool six = chance(30);
    Generated out;
    std::string common;
    if (six) common += numeric_field(0, 59, 20) + " ";
    common += numeric_field(0, 59, 40) + " ";
    common += numeric_field(0, 23, 50) + " ";
    const bool restrict_dom = chance(25);
    const bool restrict_dow = chance(35);
    const std::string dom = restrict_dom ? numeric_field(1, 31, 0) : (chance(20) ? "?" : "*");
    const auto [month_ours, month_theirs] = month_field();
    common += dom + " " + month_ours + " ";
    // Cuts our month and its trailing space off the end and puts the other spelling there: "0 9 *
    // JAN-mar " becomes "0 9 * " and then "0 9 * jan-mar ". This works only while the month is the
    // last thing appended to common.
    std::string theirs_common =
        common.substr(0, common.size() - month_ours.size() - 1) + month_theirs + " ";
    const auto [dow_ours, dow_theirs] = weekday_field(six, restrict_dow);
    out.ours = common + dow_ours;
    out.theirs = theirs_common + dow_theirs;
    out.day_fields_both_restricted = restrict_dom && restrict_dow && dom != "*";
    return out;
  }

 private:
  // pick gives 0 to 99, so 30 is met by the 30 values 0 to 29, 0 is never met, and each call uses
  // up a draw.
  bool chance(int percent) { return pick(0, 99) < percent; }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // "*" with probability `star` percent, else a list of one to three items over disjoint parts
  // of the range (cron-parser refuses a list whose items share a value).
  std::string numeric_field(int low, int high, int star) {
    if (chance(star)) return "*";
    const int items = pick(1, 3);
    // A single item has the field to itself, so it may run to the field's end.
    if (items == 1) return numeric_item(low, high, true);
    std::string field;
    // Three items over days 1 to 31 get a width of 10 and the parts 1-10, 11-20 and 21-31; the
    // last part takes the remainder of the division.
    const int width = (high - low + 1) / items;
    for (int i = 0; i < items; ++i) {
      if (i > 0) field += ",";
      const int part_low = low + i * width;
      const int part_high = i == items - 1 ? high : part_low + width - 1;
      field += numeric_item(part_low, part_high, false);
    }
    return field;
  }

  // One item within [low, high]; `whole` allows the forms that reach the field's end.
  std::string numeric_item(int low, int high, bool whole) {
    const int a = pick(low, high);
    // Drawn from a upward, because a backward range such as 5-1 is refused by our parser.
    const int b = pick(a, high);
    switch (pick(0, 4)) {
      case 0:
        // Inside a list this form would run through the other items' parts and repeat their
        // values, so there the case falls through to a plain range. The form a/step below is held
        // back for the same reason.
        if (whole) return "*/" + std::to_string(pick(1, high - low + 1));
        [[fallthrough]];
      case 1:
        return std::to_string(a) + "-" + std::to_string(b);
      case 2:
        // The step may be longer than the range, in which case only a remains.
        return std::to_string(a) + "-" + std::to_string(b) + "/" + std::to_string(pick(1, 10));
      case 3:
        if (whole) return std::to_string(a) + "/" + std::to_string(pick(1, 10));
        [[fallthrough]];
      default:
        return std::to_string(a);
    }
  }

  std::pair<std::string, std::string> month_field() {
    // 60 percent are stars; of the other 40, 60 percent are numeric, which leaves 16 percent of
    // all months as name ranges.
    if (chance(60)) return {"*", "*"};
    if (chance(60)) {
      const std::string field = numeric_field(1, 12, 0);
      return {field, field};
    }
    const int a = pick(1, 12);
    const int b = pick(a, 12);
    const bool long_names = chance(50);
    const std::string ours = std::string(long_names ? kLongMonths[a - 1] : kMonths[a - 1]) + "-" +
                             (long_names ? kLongMonths[b - 1] : kMonths[b - 1]);
    // Long names and mixed case are tried on our side only: "JanuaRy-march" is paired with
    // "jan-mar".
    return {upper_some(ours), std::string(kMonths[a - 1]) + "-" + kMonths[b - 1]};
  }

  std::string upper_some(std::string text) {
    for (char& c : text) {
      if (chance(30) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
  }

  // The day of week: the same text in five fields; in six fields ours counts 1-7 from Sunday and
  // theirs 0-6, so theirs is written as the list of the same days.
  std::pair<std::string, std::string> weekday_field(bool six, bool restrict) {
    if (!restrict) {
      const std::string any = chance(20) ? "?" : "*";
      return {any, any};
    }
    // Names mean the same day in five and six fields, so no renumbering is needed. b is never
    // below a, since a range that passes Saturday is refused.
    if (chance(30)) {
      const int a = pick(0, 6);
      const int b = pick(a, 6);
      const bool long_names = chance(40);
      const std::string ours = std::string(long_names ? kLongDays[a] : kDays[a]) + "-" +
                               (long_names ? kLongDays[b] : kDays[b]);
      return {upper_some(ours), std::string(kDays[a]) + "-" + kDays[b]};
    }
    const int low = six ? 1 : 0;
    // In five fields both 0 and 7 are Sunday, so a list can name that day twice even though its
    // parts are disjoint.
    const int high = 7;
    const std::string ours = numeric_field(low, high, 0);
    if (!six) return {ours, ours};
    // Our own parser supplies the set of days, so this comparison takes its six-field numbering as
    // given. For "2-4" the mask has bits 1, 2 and 3, and theirs becomes "1,2,3".
    const auto parsed = try_parse_cron("0 0 0 * * " + ours);
    std::string theirs;
    for (int day = 0; day < 7; ++day) {
      if (((parsed->days_of_week >> day) & 1u) == 0) continue;
      if (!theirs.empty()) theirs += ",";
      theirs += std::to_string(day);
    }
    return {ours, theirs};
  }

  std::mt19937_64 random_;
};

// One expression at one instant in one zone. The instant is in milliseconds but the answer in
// whole seconds, and an empty answer means that no run follows.
struct Case {
  Generated expression;
  std::int64_t now_ms = 0;
  bool dst_zone = false;
  std::optional<std::int64_t> ours;  // seconds
};

// Returns an empty string on success and otherwise a short reason. The local strings back the
// pointers in argv, so they have to live until the spawn call is done.
std::string run_cron_parser(const fs::path& folder, const fs::path& input, const fs::path& output) {
  const std::string script = (folder / "next_runs.mjs").string();
  const std::string in = input.string();
  const std::string out = output.string();
  std::vector<char*> argv = {const_cast<char*>("node"), const_cast<char*>(script.c_str()),
                             const_cast<char*>(in.c_str()), const_cast<char*>(out.c_str()),
                             nullptr};
  pid_t pid = 0;
  // The error comes back as the return value, not through errno. The p variant looks node up on
  // the PATH.
  if (posix_spawnp(&pid, "node", nullptr, nullptr, argv.data(), environ) != 0) {
    return "cannot start node";
  }
  int status = 0;
  // Waiting here is what makes the output file complete before the caller opens it.
  waitpid(pid, &status, 0);
  // The exit code has a meaning only after a normal exit, so WIFEXITED is asked first; a node
  // killed by a signal also counts as failed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "node failed";
  return "";
}

// The instants of daylight-saving changes of the DST zone between 2019 and 2037.
std::vector<std::int64_t> transitions() {
  const ZoneRules zone = *ZoneRules::named(kDstZone);
  std::vector<std::int64_t> out;
  std::int64_t t = 1546300800;  // 2019-01-01
  while (t < 2114380800) {      // 2037-01-01
    const ZonePeriod period = zone.period_at(t);
    // The end of one period is the instant of the change and also the starting point for the next
    // lookup, so the loop hops from change to change. The last one stored may lie past the loop's
    // limit.
    out.push_back(period.end);
    t = period.end;
  }
  return out;
}

bool near_transition(std::int64_t instant, const std::vector<std::int64_t>& changes) {
  for (const auto change : changes) {
    // Three hours on either side, both ends included, leave room for the hour that is skipped or
    // repeated and for the runs next to it.
    if (instant >= change - 3 * 3600 && instant <= change + 3 * 3600) return true;
  }
  return false;
}

std::string stamp(std::optional<std::int64_t> seconds) {
  if (!seconds) return "none";
  return timefmt::rfc3339_utc(system_clock::time_point{std::chrono::seconds{*seconds}});
}

TEST(CronParserComparison, AgreesOnTenThousandExpressions) {
  const char* folder_env = std::getenv("CRON_PARSER_DIR");
  ASSERT_NE(folder_env, nullptr) << "CRON_PARSER_DIR names the installed cron-parser";
  const fs::path folder = folder_env;
  // The process id keeps test processes running at the same time out of each other's files.
  const fs::path work = fs::temp_directory_path() / ("cron-compare-" + std::to_string(getpid()));
  fs::create_directories(work);

  // Fixed seeds make a failing case come back on the next run. The instants have an engine of
  // their own, so the number of draws an expression takes doesn't move them.
  Generator generator(20260302);
  std::mt19937_64 instants(7);
  std::uniform_int_distribution<std::int64_t> when(1577836800000, 2051222400000);  // 2020-2035
  const ZoneRules dst_rules = *ZoneRules::named(kDstZone);
  std::vector<Case> cases;
  {
    // The stream lives in this block so that it is flushed and closed before node reads the file.
    std::ofstream input(work / "in.jsonl");
    for (int i = 0; i < kExpressions; ++i) {
      const Generated expression = generator.next();
      ASSERT_TRUE(try_parse_cron(expression.ours)) << expression.ours;
      for (const bool dst : {false, true}) {
        Case c{expression, when(instants), dst, std::nullopt};
        const system_clock::time_point now{std::chrono::milliseconds{c.now_ms}};
        const FixedTime machine(now, dst ? dst_rules : ZoneRules::fixed(0));
        // The schedule names no tz on purpose: the zone then comes from machine, with its daylight
        // saving. America/New_York given as tz would select the fixed table offset instead.
        const auto next = compute_next_run(
            nlohmann::json{{"kind", "cron"}, {"expr", expression.ours}}, std::nullopt, machine);
        if (next) {
          c.ours = std::chrono::floor<std::chrono::seconds>(*timefmt::parse_rfc3339(*next))
                       .time_since_epoch()
                       .count();
        }
        // One object per line, in the order of cases. The answers carry no key, so they are
        // matched by position alone.
        input << nlohmann::json{{"expr", expression.theirs},
                                {"nowMs", c.now_ms},
                                {"tz", dst ? kDstZone : "UTC"}}
                     .dump()
              << "\n";
        cases.push_back(std::move(c));
      }
    }
  }
  ASSERT_EQ(run_cron_parser(folder, work / "in.jsonl", work / "out.jsonl"), "");

  const auto changes = transitions();
  std::map<std::string, std::vector<std::string>> listed;
  std::vector<std::string> unexplained;
  std::ifstream output(work / "out.jsonl");
  std::string line;
  std::size_t index = 0;
  int agreed = 0;
  while (std::getline(output, line) && index < cases.size()) {
    const Case& c = cases[index++];
    const auto answer = nlohmann::json::parse(line);
    std::optional<std::int64_t> theirs;
    std::string their_error;
    if (answer.contains("nextMs")) {
      theirs = answer["nextMs"].get<std::int64_t>() / 1000;
    } else {
      their_error = answer["error"].get<std::string>();
    }
    // Two empty values are equal as well, so an error on their side agrees with no run on ours, as
    // for 30 February.
    if (theirs == c.ours) {
      ++agreed;
      continue;
    }
    // The reasons below are tested in order and the first that fits takes the row, so a case with
    // both day fields restricted is listed there even if it also lies near a clock change.
    const std::string text = "\"" + c.expression.ours + "\" (theirs \"" + c.expression.theirs +
                             "\") at " + std::to_string(c.now_ms) + " ms in " +
                             (c.dst_zone ? kDstZone : "UTC") + ": ours " + stamp(c.ours) +
                             ", theirs " + (theirs ? stamp(theirs) : "error " + their_error);
    // The differences of the dialects, by design:
    if (c.expression.day_fields_both_restricted) {
      // ours needs day of month AND day of week; cron-parser takes either.
      listed["day of month and day of week both restricted"].push_back(text);
    } else if (!theirs && c.ours && their_error.find("duplicate values") != std::string::npos) {
      // cron-parser refuses a list whose items share a value (such as 0 and 7 for Sunday).
      listed["overlapping list items"].push_back(text);
    } else if (!c.ours && theirs && *theirs >= 4133980800) {
      // ours ends with the year 2100.
      listed["next match after 2100"].push_back(text);
    } else if (c.dst_zone && ((c.ours && near_transition(*c.ours, changes)) ||
                              (theirs && near_transition(*theirs, changes)))) {
      // a wall-clock time skipped or repeated by a daylight-saving change.
      listed["daylight-saving change"].push_back(text);
    } else if (!theirs && c.ours) {
      // cron-parser gives up on sparse expressions (its loop limit).
      listed["cron-parser error"].push_back(text);
    } else {
      // What gets here has a time from cron-parser, and ours is either a different time or missing
      // although theirs falls before 2101.
      unexplained.push_back(text);
    }
  }
  // Catches output that stops early, which the loop above would end on without complaint.
  EXPECT_EQ(index, cases.size());
  std::string summary = std::to_string(agreed) + " of " + std::to_string(cases.size()) +
                        " agree; listed differences:\n";
  for (const auto& [reason, rows] : listed) {
    summary += "  " + reason + ": " + std::to_string(rows.size()) + "\n";
    for (std::size_t i = 0; i < rows.size() && i < 5; ++i) summary += "    " + rows[i] + "\n";
  }
  std::cout << summary;
  // The streamed text is evaluated only when the check fails, so front is not called on an empty
  // list.
  EXPECT_TRUE(unexplained.empty())
      << unexplained.size() << " unexplained, first: " << unexplained.front();
  // Keeps the listed reasons from hiding a broad break: of 20000 cases more than 16000 have to
  // agree outright.
  EXPECT_GT(agreed, static_cast<int>(cases.size()) * 8 / 10);
  fs::remove_all(work);
}

}  // namespace
}  // namespace quenlow::services::scheduler
