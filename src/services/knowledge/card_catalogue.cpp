/*
 * Reads card files from a workspace folder and reduces each to a summary taken from its front
 * matter. list_cards goes through the folder and passes each readable file to card_summary, which
 * has parse_card_front_matter build a key map and then moves the known values out of it. Unknown
 * keys are parsed but dropped with the map. Failures shorten the list instead of reaching the
 * caller.
 */
#include "services/knowledge/card_catalogue.h"

#include <system_error>
#include <utility>

#include "services/agent_files/workspace_layout.h"
#include "services/context/regular_file.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::knowledge {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFence = "---";

std::optional<std::string> take(std::map<std::string, std::string, std::less<>>& map,
                                std::string_view key) {
  const auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  // Leaves a moved-from value under the key, so a key is to be taken only once per map.
  return std::move(found->second);
}

}  // namespace

std::map<std::string, std::string, std::less<>> parse_card_front_matter(std::string_view text) {
  std::map<std::string, std::string, std::less<>> map;
  if (text.size() <= 2 || !text.starts_with(kFence)) return map;
  const std::string_view rest = text.substr(kFence.size());
  const std::size_t close = rest.find(kFence);
  if (close == std::string_view::npos) return map;
  std::string_view block = rest.substr(0, close);
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    // A last line without a newline leaves the block empty, which ends the loop. The rest of the
    // opening fence's line is parsed as a line too; normally it is empty and is skipped for having
    // no colon.
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Only the first colon splits, so "source: C:/a.cpp" keeps "C:/a.cpp" as its value.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = text::trim(line.substr(0, colon));
    if (key.empty()) continue;
    map.insert_or_assign(std::string(key), std::string(text::trim(line.substr(colon + 1))));
  }
  return map;
}

CardSummary card_summary(std::string_view file_name, std::string_view text) {
  auto map = parse_card_front_matter(text);
  std::string_view id = file_name;
  if (id.ends_with(".md")) id.remove_suffix(3);
  CardSummary card;
  card.category = take(map, "category");
  card.id = text::to_utf8_lossy(id);
  card.module = take(map, "module");
  card.source = take(map, "source");
  card.summary = take(map, "summary");
  // The default stands in only for a missing key; a bare "title:" line gives an empty title.
  card.title = take(map, "title").value_or(std::string(kUntitledCard));
  return card;
}

std::vector<CardSummary> list_cards(const fs::path& workspace) {
  std::vector<CardSummary> cards;
  std::error_code error;
  fs::directory_iterator entries(agent_files::knowledge_cards_dir(workspace), error);
  if (error) return cards;
  for (const fs::directory_iterator end; entries != end;) {
    const fs::path& path = entries->path();
    if (path.extension() == ".md") {
      // Never waits on a FIFO; a folder or a file that is not UTF-8 is no card.
      if (const std::optional<std::string> text = context::read_regular_text(path)) {
        cards.push_back(card_summary(path.filename().native(), *text));
      }
    }
    // The error_code form keeps a listing failure from throwing, as ++ could. `path` refers into
    // the current entry, so it must not be used after this step.
    entries.increment(error);
    if (error) break;
  }
  return cards;
}

}  // namespace quenlow::services::knowledge
