// The card files read directly: the least the catalogue needs until the knowledge service
// provides its own card listing.
#include <map>
#include <system_error>

#include "services/agent/knowledge_source.h"
#include "services/context/regular_file.h"
#include "support/text/trim.h"

namespace quenlow::services::agent {
namespace {

namespace fs = std::filesystem;

// Stands in only for a missing title key; a title that is present but empty stays empty.
constexpr std::string_view kUntitledCard = "未命名卡片";

fs::path knowledge_dir(const fs::path& workspace_dir) {
  return workspace_dir / ".quenlow" / "knowledge";
}

// The key: value lines between the leading "---" and the next "---", wherever it stands.
std::map<std::string, std::string, std::less<>> card_front_matter(std::string_view text) {
  std::map<std::string, std::string, std::less<>> map;
  if (text.size() <= 2 || !text.starts_with("---")) return map;
  const std::string_view rest = text.substr(3);
  // The search is not tied to line starts, so "title: A---B" ends the block after "A".
  const std::size_t close = rest.find("---");
  // Without a closing marker the map is empty, yet the file is still listed as an untitled card.
  if (close == std::string_view::npos) return map;
  std::string_view block = rest.substr(0, close);
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    // The first colon splits the line, so "title: a: b" gives the value "a: b". Lines without a
    // colon, such as the blank rest of the opening marker's line, are skipped.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = text::trim(line.substr(0, colon));
    if (key.empty()) continue;
    // When a key is repeated, the last value wins.
    map.insert_or_assign(std::string(key), std::string(text::trim(line.substr(colon + 1))));
  }
  return map;
}

// Reads the cards afresh from the workspace folder on each call and keeps no state. It always
// answers a list, never nullopt; a folder that cannot be opened gives an empty one. Cards come in
// directory order, which the filesystem library leaves unspecified.
class FolderKnowledgeSource final : public KnowledgeSource {
 public:
  std::optional<std::vector<CardSummary>> list_cards(const fs::path& workspace_dir) const override {
    std::vector<CardSummary> cards;
    std::error_code error;
    fs::directory_iterator entries(knowledge_dir(workspace_dir) / "cards", error);
    if (error) return cards;
    for (const fs::directory_iterator end; entries != end;) {
      const fs::path path = entries->path();
      if (path.extension() == ".md") {
        // A file that yields no text is left out, and the listing goes on with the next entry.
        if (const std::optional<std::string> text = context::read_regular_text(path)) {
          auto map = card_front_matter(*text);
          CardSummary card;
          const auto title = map.find("title");
          card.title = title == map.end() ? std::string(kUntitledCard) : std::move(title->second);
          if (const auto summary = map.find("summary"); summary != map.end()) {
            card.summary = std::move(summary->second);
          }
          cards.push_back(std::move(card));
        }
      }
      // The error-code form avoids an exception; if the step fails, the cards read so far are
      // still returned.
      entries.increment(error);
      if (error) break;
    }
    return cards;
  }
};

}  // namespace

// Only builds the path; whether the file exists is left to the caller.
fs::path KnowledgeSource::wiki_path(const fs::path& workspace_dir) const {
  return knowledge_dir(workspace_dir) / "WIKI.md";
}

std::shared_ptr<const KnowledgeSource> folder_knowledge_source() {
  return std::make_shared<const FolderKnowledgeSource>();
}

}  // namespace quenlow::services::agent
