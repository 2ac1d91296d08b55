// The knowledge card catalogue: the card files of a workspace's .quenlow/knowledge/cards folder,
// each a UTF-8 Markdown file opened by a front-matter block:
//
//   ---
//   title: …
//   module: …
//   category: …
//   summary: …
//   source: …
//   ---
//
//   body
//
// `list_cards` is its one reader (the knowledge commands, the agent's knowledge catalogue and
// the wiki step of a generation).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/record.h"

namespace quenlow::services::knowledge {

inline constexpr std::string_view kUntitledCard = "未命名卡片";

// One card as the catalogue answers it; keys in byte order, an absent front-matter key null.
struct CardSummary {
  std::optional<std::string> category;
  std::string id;  // the file name without ".md", ill-formed bytes as U+FFFD
  std::optional<std::string> module;
  std::optional<std::string> source;
  std::optional<std::string> summary;
  std::string title;  // kUntitledCard without a title line

  static constexpr auto json_record() {
    return json::record(
        "CardSummary", json::field("category", &CardSummary::category),
        json::field("id", &CardSummary::id), json::field("module", &CardSummary::module),
        json::field("source", &CardSummary::source), json::field("summary", &CardSummary::summary),
        json::field("title", &CardSummary::title));
  }
};

// The front matter of a card file: the "key: value" lines between the opening "---" (the
// text's first three bytes) and the next "---" wherever it stands; keys and values trimmed, a
// line without a colon or with an empty key skipped, a later key replacing an earlier one.
// Without an opening or a closing "---" the map is empty. Pure.
std::map<std::string, std::string, std::less<>> parse_card_front_matter(std::string_view text);

// The summary of the card file `file_name` with the content `text`. Pure.
CardSummary card_summary(std::string_view file_name, std::string_view text);

// Every card of the workspace, in the order the folder lists them: each entry whose name has
// the extension "md" (lower case; ".md" alone is no card) and whose content reads as UTF-8. A
// missing or unreadable folder gives none; a listing error ends the list there. Never fails.
// Blocking I/O; any thread, also while a generation writes cards.
std::vector<CardSummary> list_cards(const std::filesystem::path& workspace);

}  // namespace quenlow::services::knowledge
