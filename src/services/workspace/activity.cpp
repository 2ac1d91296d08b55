/*
 * Turns two sources into figures per day: the times in an agent's reflection history and the last
 * writes of a workspace's conversation files. Both are reduced to whole days by day_of, so they
 * can be compared with the day of `now` and used as map keys. awareness_activity combines the two
 * sources, while daily_logs uses the files alone; both walk them through each_copy. The history is
 * read leniently, but a failed folder listing throws.
 */
#include "services/workspace/activity.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <system_error>

#include "services/agent_files/error.h"
#include "services/agent_files/file_text.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"
#include "services/workspace/paths.h"
#include "support/json/json.h"
#include "support/json/value.h"
#include "support/text/utf8.h"
#include "support/time/utc_format.h"

namespace quenlow::services::workspace {

namespace fs = std::filesystem;
namespace chrono = std::chrono;

namespace {

constexpr int kTrendDays = 90;

chrono::sys_days day_of(chrono::system_clock::time_point instant) {
  // floor rounds towards the past, so an instant before 1970 also lands on the day that contains
  // it; a plain cast would round it up to the next day.
  return chrono::floor<chrono::days>(instant);
}

std::string day_text(chrono::sys_days day) {
  const chrono::year_month_day date(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// The last write of the entry itself, or none when its information cannot be read.
std::optional<chrono::system_clock::time_point> last_write(const fs::path& path) {
  struct stat st {};
  // lstat does not follow links: a link counts with its own time, and a dangling one still has a
  // time.
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return chrono::system_clock::time_point(chrono::duration_cast<chrono::system_clock::duration>(
      chrono::seconds(st.st_mtim.tv_sec) + chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Calls `on_copy` with the path and name of each entry of the conversations folder whose name
// ends exactly in ".json" and is valid UTF-8. Throws when the listing fails.
template <class F>
void each_copy(const fs::path& workspace, F&& on_copy) {
  const fs::path folder = conversations_dir(workspace);
  std::error_code ec;
  // A missing folder ends here without an error, so only a folder that exists but cannot be listed
  // reaches the throw below.
  if (!fs::is_directory(folder, ec)) return;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    // Only the name is checked, not the kind of entry. The match is exact: "a.JSON" is skipped,
    // and so is a file named just ".json", which has no extension.
    if (path.extension() != ".json" || !text::is_valid_utf8(path.filename().native())) continue;
    on_copy(path);
  }
  // A failed open or a failed step both end the loop with `ec` set. The callback has by then seen
  // the entries before the failure.
  if (ec) throw agent_files::Error(ec.message());
}

// Reflections per day, from the history's "time" members.
std::map<chrono::sys_days, std::uint64_t> reflection_days(const fs::path& history,
                                                          std::uint64_t& total) {
  std::map<chrono::sys_days, std::uint64_t> days;
  const std::optional<std::string> text = agent_files::read_utf8_file(history);
  if (!text) return days;
  json::Value entries;
  try {
    entries = json::parse(*text);
  } catch (const std::exception&) {
    return days;
  }
  if (!entries.is_array()) return days;
  for (const json::Value& entry : entries) {
    if (!entry.is_object()) continue;
    const auto time = entry.find("time");
    if (time == entry.end() || !time->is_string()) continue;
    // The text as written (local time): its date counts, no zone is applied.
    const auto instant = timefmt::parse_sqlite_utc(time->get_ref<const std::string&>());
    if (!instant) continue;
    // The total has no date limit, so it can exceed the sum of the trend, which covers only the
    // last 90 days.
    ++total;
    ++days[day_of(*instant)];
  }
  return days;
}

}  // namespace

std::string relative_day_label(std::int64_t days_before_today) {
  if (days_before_today == 0) return "今天";
  if (days_before_today == 1) return "昨天";
  return std::to_string(days_before_today) + " 天前";
}

records::AwarenessActivity awareness_activity(const fs::path& app_data_dir,
                                              std::string_view agent_id, const fs::path& workspace,
                                              chrono::system_clock::time_point now) {
  records::AwarenessActivity activity;
  const fs::path history =
      agent_files::agent_memory_path(app_data_dir, agent_id,
                                     agent_files::workspace_key(workspace.native())) /
      "reflection_log.json";
  const auto days = reflection_days(history, activity.total_reflections);
  const chrono::sys_days today = day_of(now);
  auto count_of = [&days](chrono::sys_days day) {
    // A lookup with find keeps days without reflections out of the map and gives them a zero.
    const auto found = days.find(day);
    return found == days.end() ? std::uint64_t{0} : found->second;
  };
  activity.today_reviews = count_of(today);
  each_copy(workspace, [&](const fs::path& path) {
    const auto modified = last_write(path);
    // A file whose time cannot be read is left out of the count here, whereas daily_logs fails on
    // it.
    if (modified && day_of(*modified) == today) ++activity.today_memories;
  });
  // n runs from 89 down to 0, which gives 90 entries starting 89 days ago and ending with today.
  // Days without reflections get an entry too, so the series has no gaps.
  for (int n = kTrendDays - 1; n >= 0; --n) {
    const chrono::sys_days day = today - chrono::days(n);
    activity.trend.push_back({day_text(day), relative_day_label(n), count_of(day)});
  }
  return activity;
}

std::vector<records::DailyLogGroup> daily_logs(const fs::path& workspace,
                                               chrono::system_clock::time_point now) {
  std::map<chrono::sys_days, std::vector<std::string>> days;
  each_copy(workspace, [&days](const fs::path& path) {
    const auto modified = last_write(path);
    // errno still holds the reason lstat failed, so no other call may come between last_write and
    // this line.
    if (!modified) agent_files::throw_errno(errno);
    days[day_of(*modified)].push_back(text::to_utf8_lossy(path.stem().native()));
  });
  const chrono::sys_days today = day_of(now);
  std::vector<records::DailyLogGroup> groups;
  // The map is sorted by day, oldest first, so walking it backwards gives the newest day first.
  for (auto it = days.rbegin(); it != days.rend(); ++it) {
    std::sort(it->second.begin(), it->second.end());
    // A file written after the day of `now` gives a negative difference: one day ahead is labelled
    // "-1 天前".
    groups.push_back({day_text(it->first), relative_day_label((today - it->first).count()),
                      std::move(it->second)});
  }
  return groups;
}

}  // namespace quenlow::services::workspace
