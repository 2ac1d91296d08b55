// Small records that commands answer to the front end: the Markdown editor's target (also read
// back, when the editor saves), the awareness views, memory search, folder listing, web and
// image search, a chat's references and artifacts. Written compact.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/json/record.h"
#include "support/json/value.h"

namespace quenlow::records {

// The document the Markdown editor window edits.
struct MdEditorTarget {
  std::string path;
  std::string title;
  std::string save_kind;
  std::optional<std::string> agent_id;
  std::optional<std::string> workspace;

  std::string serialize() const;
  bool operator==(const MdEditorTarget&) const = default;

  static constexpr auto json_record() {
    return json::record("MdEditorTarget", json::field("path", &MdEditorTarget::path),
                        json::field("title", &MdEditorTarget::title),
                        json::field("save_kind", &MdEditorTarget::save_kind),
                        json::field("agent_id", &MdEditorTarget::agent_id),
                        json::field("workspace", &MdEditorTarget::workspace));
  }
};

// One awareness file of an agent.
struct AwarenessFileEntry {
  std::string file;
  std::string label;
  std::uint64_t size = 0;
  std::string modified_at;  // UTC, "%Y-%m-%d %H:%M"; "" when unknown

  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("AwarenessFileEntry", json::field("file", &AwarenessFileEntry::file),
                        json::field("label", &AwarenessFileEntry::label),
                        json::field("size", &AwarenessFileEntry::size),
                        json::field("modified_at", &AwarenessFileEntry::modified_at));
  }
};

// The daily-log files of one day.
struct DailyLogGroup {
  std::string date;
  std::string date_label;
  std::vector<std::string> files;

  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("DailyLogGroup", json::field("date", &DailyLogGroup::date),
                        json::field("date_label", &DailyLogGroup::date_label),
                        json::field("files", &DailyLogGroup::files));
  }
};

// One day of the awareness activity trend.
struct ActivityDay {
  std::string date;
  std::string date_label;
  std::uint64_t count = 0;

  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("ActivityDay", json::field("date", &ActivityDay::date),
                        json::field("date_label", &ActivityDay::date_label),
                        json::field("count", &ActivityDay::count));
  }
};

// The awareness activity: today's counts and the trend, oldest day first.
struct AwarenessActivity {
  std::uint64_t today_reviews = 0;
  std::uint64_t today_memories = 0;
  std::uint64_t total_reflections = 0;
  std::vector<ActivityDay> trend;

  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("AwarenessActivity",
                        json::field("today_reviews", &AwarenessActivity::today_reviews),
                        json::field("today_memories", &AwarenessActivity::today_memories),
                        json::field("total_reflections", &AwarenessActivity::total_reflections),
                        json::field("trend", &AwarenessActivity::trend));
  }
};

// The awareness index statistics of one folder.
struct AwarenessIndexStats {
  std::uint64_t file_count = 0;
  std::uint64_t size = 0;
  std::string range;  // "{} ~ {}"
  std::string path;

  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("AwarenessIndexStats",
                        json::field("file_count", &AwarenessIndexStats::file_count),
                        json::field("size", &AwarenessIndexStats::size),
                        json::field("range", &AwarenessIndexStats::range),
                        json::field("path", &AwarenessIndexStats::path));
  }
};

// One hit of memory search; a score that is not finite is written as null.
struct MemorySearchHit {
  std::string file;
  std::uint64_t line = 0;
  std::string content;
  float score = 0;

  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("MemorySearchHit", json::field("file", &MemorySearchHit::file),
                        json::field("line", &MemorySearchHit::line),
                        json::field("content", &MemorySearchHit::content),
                        json::field("score", &MemorySearchHit::score));
  }
};

// The memory search answer: {"results":[hits in rank order]}.
std::string memory_search_results(const std::vector<MemorySearchHit>& hits);

// One entry of a folder listing.
struct DirEntryInfo {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::uint64_t size = 0;
  std::optional<std::string> modified;  // UTC, "%Y-%m-%d %H:%M:%S"; none when unknown

  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record(
        "DirEntryInfo", json::field("name", &DirEntryInfo::name),
        json::field("path", &DirEntryInfo::path), json::field("is_dir", &DirEntryInfo::is_dir),
        json::field("size", &DirEntryInfo::size), json::field("modified", &DirEntryInfo::modified));
  }
};

// One web search hit.
struct SearchResult {
  std::string title;
  std::string url;
  std::string snippet;
  std::string source;  // the search source's name

  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("SearchResult", json::field("title", &SearchResult::title),
                        json::field("url", &SearchResult::url),
                        json::field("snippet", &SearchResult::snippet),
                        json::field("source", &SearchResult::source));
  }
};

// One image search hit.
struct ImageSearchResult {
  std::string title;
  std::string url;
  std::string thumbnail;
  std::string source_url;
  std::string hostname;
  std::optional<std::uint64_t> width;
  std::optional<std::uint64_t> height;

  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("ImageSearchResult", json::field("title", &ImageSearchResult::title),
                        json::field("url", &ImageSearchResult::url),
                        json::field("thumbnail", &ImageSearchResult::thumbnail),
                        json::field("source_url", &ImageSearchResult::source_url),
                        json::field("hostname", &ImageSearchResult::hostname),
                        json::field("width", &ImageSearchResult::width),
                        json::field("height", &ImageSearchResult::height));
  }
};

// One reference of a chat (a row of `agent_refs`), as get_agent_refs and agent:refs_updated carry
// it; keys in byte order.
struct AgentRefItem {
  std::string kind;
  std::string name;

  static constexpr auto json_record() {
    return json::record("AgentRefItem", json::field("kind", &AgentRefItem::kind),
                        json::field("name", &AgentRefItem::name));
  }
};

// One artifact of a chat, as get_artifacts and agent:artifacts_updated carry it; `abs_path` is
// `path` resolved against the chat's folder. Keys in byte order.
struct ArtifactItem {
  std::string abs_path;
  std::string id;
  std::string kind;
  std::string path;
  std::optional<std::string> tool_name;

  static constexpr auto json_record() {
    return json::record("ArtifactItem", json::field("abs_path", &ArtifactItem::abs_path),
                        json::field("id", &ArtifactItem::id),
                        json::field("kind", &ArtifactItem::kind),
                        json::field("path", &ArtifactItem::path),
                        json::field("tool_name", &ArtifactItem::tool_name));
  }
};

// A string's text, or the text of an object's string member "text"; none for anything else.
std::optional<std::string> json_text_field(const json::Value& value);

}  // namespace quenlow::records
