/*
 * Serialises the command records to JSON text and picks a text out of a loosely shaped value. Each
 * serialize() hands its record to json::write, which works from the json_record() beside the
 * members, so a new member needs a field there to reach the front end.
 */
#include "records/command_results.h"

#include "support/json/json.h"

namespace quenlow::records {

std::string MdEditorTarget::serialize() const {
  return json::write(*this);
}

std::string AwarenessFileEntry::serialize() const {
  return json::write(*this);
}

std::string DailyLogGroup::serialize() const {
  return json::write(*this);
}

std::string ActivityDay::serialize() const {
  return json::write(*this);
}

std::string AwarenessActivity::serialize() const {
  return json::write(*this);
}

std::string AwarenessIndexStats::serialize() const {
  return json::write(*this);
}

std::string MemorySearchHit::serialize() const {
  return json::write(*this);
}

// Wraps the hits in an object by streaming them straight into `out`. Nothing is sorted here, so
// the caller must pass them in rank order.
std::string memory_search_results(const std::vector<MemorySearchHit>& hits) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.key("results");
  json::write(writer, hits);
  writer.end_object();
  return out;
}

std::string DirEntryInfo::serialize() const {
  return json::write(*this);
}

std::string SearchResult::serialize() const {
  return json::write(*this);
}

std::string ImageSearchResult::serialize() const {
  return json::write(*this);
}

// An empty string is still a text and comes back as such, not as none. {"text": "a"} gives "a",
// while {"text": 5}, an array or null gives none.
std::optional<std::string> json_text_field(const json::Value& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object()) {
    const auto text = value.find("text");
    if (text != value.end() && text->is_string()) return text->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace quenlow::records
