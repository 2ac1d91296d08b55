#include "services/knowledge/generation.h"

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "records/app_events.h"
#include "records/events.h"
#include "records/skills.h"
#include "services/account/whole_completion.h"
#include "services/agent_files/error.h"
#include "services/agent_files/folder_handle.h"
#include "services/agent_files/workspace_layout.h"
#include "services/indexer/workspace_files.h"
#include "services/knowledge/card_catalogue.h"
#include "services/knowledge/card_helpers.h"
#include "services/knowledge/knowledge_prompts.h"
#include "services/repair_json/repair_json.h"
#include "support/log/logger.h"
#include "support/text/trim.h"

namespace quenlow::services::knowledge {
namespace {

namespace fs = std::filesystem;
using agent_files::FolderHandle;

constexpr std::string_view kLogTarget = "quenlow::services::knowledge";
constexpr std::string_view kModel = "tier:extreme";
constexpr std::chrono::milliseconds kConnectTimeout{10'000};
constexpr std::chrono::milliseconds kTotalTimeout{600'000};
constexpr std::string_view kMetaFile = "index_meta.json";

// The folders and files of the knowledge base are reached without following a link below the
// workspace: a link planted in a checked-out `.quenlow` folder never leads a write elsewhere.

// The subfolder `name` of `folder`, created when missing; throws Error with the system's text
// (a link in the way: "Too many levels of symbolic links").
FolderHandle child_folder(const FolderHandle& folder, std::string_view name) {
  try {
    return folder.child(name, true);
  } catch (const agent_files::Error& error) {
    throw Error(error.what());
  }
}

// The workspace's .quenlow/knowledge folder; throws Error with the system's text.
FolderHandle knowledge_folder(const fs::path& workspace) {
  try {
    return FolderHandle::open(workspace).child(".quenlow", true).child("knowledge", true);
  } catch (const agent_files::Error& error) {
    throw Error(error.what());
  }
}

// Replaces the file `name` of `folder` whole (a link there is replaced, never written
// through); throws Error with the system's text.
void write_whole(const FolderHandle& folder, std::string_view name, std::string_view content) {
  try {
    folder.replace_file(name, content);
  } catch (const agent_files::Error& error) {
    throw Error(error.what());
  }
}

// The `generated` map of the card folder's record; any failure gives an empty map.
std::map<std::string, std::string> read_generated(const FolderHandle& cards) {
  const std::optional<std::string> text = cards.read_regular_text(kMetaFile);
  if (!text) return {};
  try {
    return records::CardsMeta::deserialize(*text).generated;
  } catch (const json::Error&) {
    return {};
  }
}

// The file sections of one batch, each file cut to its share of the batch's bytes.
std::string batch_sections(const FileRefs& batch) {
  const std::size_t limit = kBatchBytes / batch.size();
  std::string sections;
  for (const WorkspaceFile* file : batch) {
    sections += fmt::format("### 文件：{}\n{}\n\n", file->path, cut_to_bytes(file->content, limit));
  }
  return sections;
}

// The JSON of a cards answer: the fence stripped, and the "json" tag an opening "```json" leaves.
std::string cards_json(std::string_view reply) {
  std::string answer = strip_markdown_fence(reply);
  if (answer.starts_with("json") &&
      (answer.size() == 4 || text::is_white_space(static_cast<unsigned char>(answer[4])))) {
    answer.erase(0, 4);
  }
  return answer;
}

// The model's cards for one batch. Throws account::AccountError or Error.
records::CardsOutput request_cards(const KnowledgeEnvironment& env, const FileRefs& batch) {
  const std::string reply =
      generate_cards_with_model(env, card_prompt(batch_sections(batch)), kCardMaxTokens);
  const std::string repaired = tools::repair_json(cards_json(reply));
  try {
    return records::CardsOutput::deserialize(repaired);
  } catch (const json::Error& error) {
    throw Error(fmt::format("卡片 JSON 解析失败: {}", error.what()));
  }
}

// One generation's card writing: file names unique among fallbacks, the record of files done,
// the count of cards written.
class CardWriter {
 public:
  CardWriter(const FolderHandle& cards, std::map<std::string, std::string> generated,
             std::function<std::int64_t()> now_ms)
      : cards_(cards), generated_(std::move(generated)), fallbacks_(std::move(now_ms)) {}

  // Writes the batch's cards in answer order. A card that cannot be written is neither counted
  // nor recorded against its source.
  void write(const FileRefs& batch, const std::vector<records::GeneratedCard>& cards) {
    for (const records::GeneratedCard& card : cards) {
      const std::string stem = card_slug_stem(card.slug, card.title).value_or(fallbacks_.next());
      try {
        cards_.replace_file(fmt::format("{}.md", stem), card_file_text(card));
      } catch (const agent_files::Error&) {
        continue;
      }
      ++written_;
      if (const WorkspaceFile* source = match_card_source(batch, card.source)) {
        generated_[source->path] = source->mtime;
      }
    }
  }

  // Drops the files no longer collected and writes the record; a failure is ignored (the next
  // run sends the same files again).
  void save(const std::vector<WorkspaceFile>& files) {
    std::map<std::string, std::string> kept;
    for (const WorkspaceFile& file : files) {
      if (const auto found = generated_.find(file.path); found != generated_.end()) {
        kept.insert(*found);
      }
    }
    try {
      cards_.replace_file(kMetaFile, records::CardsMeta{std::move(kept)}.serialize());
    } catch (const agent_files::Error& error) {
      log::logger(kLogTarget)->warn("knowledge record not written: {}", error.what());
    }
  }

  std::uint32_t written() const { return written_; }

 private:
  const FolderHandle& cards_;
  std::map<std::string, std::string> generated_;
  FallbackSlugs fallbacks_;
  std::uint32_t written_ = 0;
};

// The catalogue lines of the wiki prompt.
std::string card_lines(const std::vector<CardSummary>& cards) {
  std::string lines;
  for (const CardSummary& card : cards) {
    lines += fmt::format("- {}：{}\n", card.title, card.summary.value_or(""));
  }
  return lines;
}

}  // namespace

void emit_knowledge_progress(const records::EventEmitter& emit, std::string_view phase,
                             std::uint32_t percent, std::string_view message, bool done) {
  records::emit(
      emit, records::KnowledgeProgress{done, std::string(message), percent, std::string(phase)});
}

std::string generate_cards_with_model(const KnowledgeEnvironment& env, std::string prompt,
                                      std::uint32_t max_tokens) {
  return account::request_whole_completion(
      env.account, {kModel, std::move(prompt), max_tokens, kConnectTimeout, kTotalTimeout},
      env.cancel);
}

std::string generate_knowledge_base(const KnowledgeEnvironment& env, const std::string& workspace) {
  const fs::path root(workspace);
  try {
    agent_files::ensure_quenlow_structure(root);
  } catch (const agent_files::Error& error) {
    throw Error(error.what());
  }
  emit_knowledge_progress(env.emit, "index", 5, "正在扫描项目文件…", false);
  const std::vector<WorkspaceFile> files = indexer::collect_workspace_files(workspace, &env.cancel);

  const FolderHandle knowledge = knowledge_folder(root);
  write_whole(child_folder(knowledge, "index"), "files.json",
              records::FileStamp::serialize_list(file_stamps(files)));
  emit_knowledge_progress(env.emit, "index", 15,
                          fmt::format("索引建立完成：{} 个文件", files.size()), false);

  const FolderHandle cards_folder = child_folder(knowledge, "cards");
  std::map<std::string, std::string> generated = read_generated(cards_folder);
  const std::vector<FileRefs> batches = batch_card_sources(changed_files(files, generated));
  CardWriter writer(cards_folder, std::move(generated), env.now_ms);
  const auto n = static_cast<std::uint32_t>(batches.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    emit_knowledge_progress(env.emit, "cards", 15 + i * 60 / n,
                            fmt::format("正在生成知识卡片 {}/{}…", i + 1, n), false);
    try {
      writer.write(batches[i], request_cards(env, batches[i]).cards);
    } catch (const account::AccountError& error) {
      if (error.is_cancelled()) throw;
      log::logger(kLogTarget)->warn("knowledge card batch failed: {}", error.what());
    } catch (const Error& error) {
      log::logger(kLogTarget)->warn("knowledge card batch failed: {}", error.what());
    }
  }
  writer.save(files);
  emit_knowledge_progress(env.emit, "wiki", 80, "正在根据知识卡片生成 Wiki…", false);

  const std::vector<CardSummary> cards = list_cards(root);
  if (cards.empty()) throw Error(std::string(kNoCardsError));
  const std::string reply =
      generate_cards_with_model(env, wiki_prompt(card_lines(cards)), kWikiMaxTokens);
  write_whole(knowledge, "WIKI.md", text::trim(strip_markdown_fence(reply)));
  return fmt::format("知识生成完成：{} 张卡片，Wiki 已更新（本轮新增 {} 张）", cards.size(),
                     writer.written());
}

}  // namespace quenlow::services::knowledge
