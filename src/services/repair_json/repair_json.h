// Repair of model-written JSON (tool-call arguments cut off mid-stream, trailing commas,
// dangling keys). Pure text-to-text functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlow::services::tools {

// Nesting deeper than this does not count as JSON here: the depth the program's own reader
// takes, so every text repair_json answers is one its callers can read.
inline constexpr std::size_t kRepairMaxDepth = 127;

// True when `text` is exactly one JSON value with only space, tab, CR and LF around it, nested
// at most kRepairMaxDepth levels.
bool is_json_text(std::string_view text);

// `text` with whatever it left open closed (a string, ": null" after a dangling key, "null"
// after ':', a trailing comma dropped, the open brackets); none unless the result is JSON.
std::optional<std::string> complete_truncated_json(std::string_view text);

// `text` itself when it already is JSON, "{}" when it is blank, else the first completion that
// works (as it stands, without an odd run of trailing backslashes, cut before its last comma);
// none when no step can read it.
std::optional<std::string> try_repair_json(std::string_view text);

// Always JSON: try_repair_json, else "{}".
std::string repair_json(std::string_view text);

}  // namespace quenlow::services::tools
