// Knowledge-base generation against the loopback account-server fake, in a temp workspace.
#include "services/knowledge/generation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/temp_dir.h"
#include "db/test_support.h"
#include "fakes/account_server.h"
#include "fakes/golden_bodies.h"
#include "services/knowledge/generation_task.h"
#include "support/http/client.h"

namespace quenlow::services::knowledge {
namespace {

namespace fs = std::filesystem;
namespace fake = fakes::account;

// {"cards":[…]} with one card per (slug, title, source).
std::string cards_answer(const std::vector<std::array<std::string, 3>>& cards) {
  // Starting from an explicit array makes an empty list dump as [] and not as null.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [slug, title, source] : cards) {
    list.push_back({{"slug", slug},
                    {"title", title},
                    {"module", "m"},
                    {"category", "服务"},
                    {"summary", title + " summary"},
                    {"source", source},
                    {"body", "# " + title}});
  }
  return nlohmann::json{{"cards", list}}.dump();
}

// Takes a full path, unlike the fixture's write(), for files outside the workspace.
void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so comparing the result with the expected
// text also catches a missing file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own workspace, fake server and signed-in session. Model answers are queued on
// the server before a run and are used up in the order of the requests: one per card batch, then
// one for the wiki. Progress events are collected in events_, and the clock stands still so that
// names taken from it can be predicted.
class Generation : public ::testing::Test {
 protected:
  // The session carries the fake's base URL, which is what sends the client's requests to the
  // loopback server. The constructor body runs after all members are built, so server_ already has
  // its address here.
  Generation() { session_->set({server_.base_url(), "tok", "refresh", "bo"}); }

  void write(const std::string& relative, std::string_view bytes) {
    const fs::path path = workspace_.path() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Runs the generation as the command's task does: the closing event included.
  void run_task() {
    // The claim is what marks a generation as running. It is moved into the task, so the state
    // must be free again once the task returns, whether or not the generation succeeded.
    std::optional<KnowledgeState::Claim> claim = state_.try_claim();
    ASSERT_TRUE(claim);
    knowledge_generation_task(env_, std::move(*claim), workspace_.path().native());
    EXPECT_FALSE(state_.running());
  }

  // The answer of the generation itself, or "error: " and its failure.
  std::string run() {
    // Folding the exception into the answer lets a test check success and failure with one
    // comparison. Unlike run_task(), this sends no closing event, so event counts are one lower.
    try {
      return generate_knowledge_base(env_, workspace_.path().native());
    } catch (const std::exception& error) {
      return std::string("error: ") + error.what();
    }
  }

  // The knowledge:progress payloads since the last call.
  std::vector<std::string> take_events() {
    std::lock_guard lock(mutex_);
    // Swapping in an empty list under the lock hands each event out once, so a later call sees
    // only what came after this one.
    return std::exchange(events_, {});
  }

  // Holds the prompts of all requests since the fixture was built, so the indices go on counting
  // over several runs in one test.
  std::vector<std::string> prompts() const {
    std::vector<std::string> all;
    for (const auto& request : server_.requests()) all.push_back(fake::completion_prompt(request));
    return all;
  }

  fs::path knowledge() const { return workspace_.path() / ".quenlow" / "knowledge"; }

  TempDir workspace_;
  fakes::FakeServer server_;
  std::shared_ptr<account::AccountSession> session_ = std::make_shared<account::AccountSession>();
  std::mutex mutex_;
  std::vector<std::string> events_;
  // The client shares session_ with the fixture, so a later session_->clear() signs the
  // environment out as well. The callback and take_events() use the same mutex, as both touch
  // events_.
  KnowledgeEnvironment env_{
      account::AccountClient(session_, std::make_shared<const http::Client>(), nullptr),
      [this](std::string_view event, std::string_view payload) {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(event, "knowledge:progress");
        events_.emplace_back(payload);
      },
      runtime::CancellationToken(), [] { return std::int64_t{1700000000123}; }};
  KnowledgeState state_;
};

TEST_F(Generation, ThreeFilesAndTwoCardsThenOnlyWhatChanged) {
  write("a.md", "alpha");
  write("b.md", "beta");
  write("src/c.rs", "fn c() {}");
  // The first answer is wrapped in a bare fence and the second in a markdown fence; both must be
  // gone from what is written to disk.
  fake::add_completion(
      server_,
      "```\n" + cards_answer({{"alpha", "Alpha", "a.md"}, {"beta", "Beta", "b.md"}}) + "\n```");
  fake::add_completion(server_, "```markdown\n# Wiki\n```");
  run_task();
  // Three small files fit one batch, hence 1/1. The closing event comes from the task and tells
  // the cards on disk from those made in this run.
  EXPECT_EQ(
      take_events(),
      (std::vector<std::string>{
          R"({"done":false,"message":"正在扫描项目文件…","percent":5,"phase":"index"})",
          R"({"done":false,"message":"索引建立完成：3 个文件","percent":15,"phase":"index"})",
          R"({"done":false,"message":"正在生成知识卡片 1/1…","percent":15,"phase":"cards"})",
          R"({"done":false,"message":"正在根据知识卡片生成 Wiki…","percent":80,"phase":"wiki"})",
          R"({"done":true,"message":"知识生成完成：2 张卡片，Wiki 已更新（本轮新增 2 张）","percent":100,"phase":"done"})"}));
  EXPECT_EQ(read_file(knowledge() / "WIKI.md"), "# Wiki");
  EXPECT_EQ(read_file(knowledge() / "cards" / "alpha.md"),
            "---\ntitle: Alpha\nmodule: m\ncategory: 服务\nsummary: Alpha summary\nsource: a.md\n"
            "---\n\n# Alpha");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].json->at("model"), "tier:extreme");
  EXPECT_EQ(requests[0].json->at("max_tokens"), 8000);
  EXPECT_EQ(requests[1].json->at("max_tokens"), 16000);
  const std::string wiki_prompt = fake::completion_prompt(requests[1]);
  // The wiki is written from the title and summary of each card.
  EXPECT_NE(wiki_prompt.find("- Alpha：Alpha summary\n"), std::string::npos);

  // The file no card named is sent again, alone.
  fake::add_completion(server_, cards_answer({{"", "认证", "src/c.rs"}}));
  // Queued after the cards answer because the wiki request comes last.
  fake::add_completion(server_, "wiki 2");
  take_events();
  // The total counts the card files in the folder, 2 old and 1 new, while the number in brackets
  // counts this run only.
  EXPECT_EQ(run(), "知识生成完成：3 张卡片，Wiki 已更新（本轮新增 1 张）");
  // Index 2 is the first request of the second run, after the cards and wiki requests of the
  // first.
  const std::string second_cards = prompts()[2];
  EXPECT_NE(second_cards.find("### 文件：" + (workspace_.path() / "src/c.rs").native() +
                              "\nfn c() {}\n\n"),
            std::string::npos);
  // a.md contains "alpha" and already has a card for its current mtime, so its text must not be
  // sent again.
  EXPECT_EQ(second_cards.find("alpha"), std::string::npos);
  // An empty slug and a purely Chinese title leave no usable characters, so the name falls back to
  // the fixed clock.
  EXPECT_TRUE(fs::exists(knowledge() / "cards" / "card-1700000000123.md"));

  // Nothing changed: the wiki request alone.
  fake::add_completion(server_, "wiki 3");
  // Drops the events of the second run, so that the count below covers the third alone.
  take_events();
  EXPECT_EQ(run(), "知识生成完成：3 张卡片，Wiki 已更新（本轮新增 0 张）");
  // Two requests in each of the first two runs and one in the third: 2 + 2 + 1.
  EXPECT_EQ(server_.requests().size(), 5U);
  EXPECT_EQ(take_events().size(), 3U);  // index, index, wiki: no cards event
  EXPECT_EQ(read_file(knowledge() / "WIKI.md"), "wiki 3");
}

// Stripping the fence leaves the word json in front of the object, and the cards must be read all
// the same.
TEST_F(Generation, CardsFencedAsJsonAreRead) {
  write("a.md", "alpha");
  fake::add_completion(server_, "```json\n" + cards_answer({{"alpha", "Alpha", "a.md"}}) + "\n```");
  fake::add_completion(server_, "# Wiki");
  EXPECT_EQ(run(), "知识生成完成：1 张卡片，Wiki 已更新（本轮新增 1 张）");
  EXPECT_TRUE(fs::exists(knowledge() / "cards" / "alpha.md"));
}

TEST_F(Generation, WritesTheFileListAndTheRecordOfCardsMade) {
  write("a.md", "alpha");
  fake::add_completion(server_, cards_answer({{"a", "A", "a.md"}}));
  fake::add_completion(server_, "wiki");
  ASSERT_EQ(run(), "知识生成完成：1 张卡片，Wiki 已更新（本轮新增 1 张）");
  const std::string path = (workspace_.path() / "a.md").native();
  // The mtime cannot be known in advance, so it is taken from the file list and then expected in
  // the record of cards. Both must hold the same text, because the next run finds changed files by
  // comparing a file's mtime with that record.
  const nlohmann::json stamps =
      nlohmann::json::parse(read_file(knowledge() / "index" / "files.json"));
  ASSERT_EQ(stamps.size(), 1U);
  EXPECT_EQ(stamps[0]["path"], path);
  EXPECT_EQ(stamps[0]["size"], 5);
  const std::string meta = read_file(knowledge() / "cards" / "index_meta.json");
  EXPECT_EQ(meta, "{\n  \"generated\": {\n    \"" + path + "\": \"" +
                      stamps[0]["mtime"].get<std::string>() + "\"\n  }\n}");
  // A run also sets up these two folders beside the knowledge folder.
  EXPECT_TRUE(fs::is_directory(workspace_.path() / ".quenlow" / "conversations"));
  EXPECT_TRUE(fs::is_directory(workspace_.path() / ".quenlow" / "agents"));
}

TEST_F(Generation, ACardThatCannotBeWrittenIsNeitherCountedNorRecorded) {
  write("a.md", "alpha");
  write("b.md", "beta");
  // A folder that already has the card's file name makes the write of blocked.md fail. Without an
  // entry in the record a.md still counts as changed, so a later run can try it again.
  fs::create_directories(knowledge() / "cards" / "blocked.md");
  fake::add_completion(server_, cards_answer({{"blocked", "A", "a.md"}, {"fine", "B", "b.md"}}));
  fake::add_completion(server_, "wiki");
  EXPECT_EQ(run(), "知识生成完成：1 张卡片，Wiki 已更新（本轮新增 1 张）");
  const std::string meta = read_file(knowledge() / "cards" / "index_meta.json");
  EXPECT_EQ(meta.find("a.md"), std::string::npos);
  EXPECT_NE(meta.find("b.md"), std::string::npos);
}

TEST_F(Generation, AFailedBatchIsLoggedAndSkipped) {
  // Each file fills a batch of 40000 bytes by itself, which gives three card requests.
  write("big1.txt", std::string(40000, 'a'));
  write("big2.txt", std::string(40000, 'b'));
  write("big3.txt", std::string(40000, 'c'));
  // The card lacks its body. The ten characters of {"cards":[ and the nineteen of the card object
  // put its closing brace at column 29, the place the logged error names.
  fake::add_completion(server_, R"({"cards":[{"title":"no body"}]})");
  // One batch fails on its content and one on its HTTP status; neither may stop the batches after
  // it or the wiki.
  fake::add_inference(server_, fake::status_answer(500, "busy"));
  fake::add_completion(server_, cards_answer({{"c", "C", "big3.txt"}}));
  fake::add_completion(server_, "wiki");
  db::testing::LogCapture capture({"quenlow::services::knowledge"});
  EXPECT_EQ(run(), "知识生成完成：1 张卡片，Wiki 已更新（本轮新增 1 张）");
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{
                "quenlow::services::knowledge: knowledge card batch failed: 卡片 JSON 解析失败: "
                "missing field `body` at line 1 column 29",
                "quenlow::services::knowledge: knowledge card batch failed: 服务端返回 500 "
                "Internal Server Error"}));
  const std::vector<std::string> events = take_events();
  // Two index events, three for the cards and one for the wiki. The percentage starts at 15 and
  // climbs by 20 with each of the three batches, failed or not.
  ASSERT_EQ(events.size(), 6U);
  EXPECT_NE(events[2].find(R"("message":"正在生成知识卡片 1/3…","percent":15)"), std::string::npos);
  EXPECT_NE(events[3].find(R"("message":"正在生成知识卡片 2/3…","percent":35)"), std::string::npos);
  EXPECT_NE(events[4].find(R"("message":"正在生成知识卡片 3/3…","percent":55)"), std::string::npos);
}

TEST_F(Generation, FilesOfABatchShareItsBytes) {
  // The four files weigh 30003 bytes and so form one batch. Its 40000 bytes are split evenly,
  // 40000 / 4 = 10000 for each file, and the text of a.txt is cut there although the other three
  // use one byte each.
  write("a.txt", std::string(30000, 'a'));
  write("b.txt", "b");
  write("c.txt", "c");
  write("d.txt", "d");
  // An answer without a cards list makes no cards and does not end the run.
  fake::add_completion(server_, "{}");
  // A card from before the run. It lies below a hidden folder, so it is not collected as a source
  // and the batch keeps four files, but it counts in the total and goes into the wiki prompt.
  write(".quenlow/knowledge/cards/old.md", "---\ntitle: Old\n---\n");
  fake::add_completion(server_, "wiki");
  EXPECT_EQ(run(), "知识生成完成：1 张卡片，Wiki 已更新（本轮新增 0 张）");
  const std::string prompt = prompts()[0];
  // Together these two checks pin the cut: 10000 letters followed by the blank line, and nowhere a
  // run of 10001.
  EXPECT_NE(prompt.find(std::string(10000, 'a') + "\n\n"), std::string::npos);
  EXPECT_EQ(prompt.find(std::string(10001, 'a')), std::string::npos);
  EXPECT_TRUE(
      prompt.starts_with("你是知识卡片生成引擎。请阅读以下项目文件，为每个文件/"
                         "模块提炼一张知识卡片。\n\n## 源文件\n### 文件："));
  EXPECT_TRUE(prompt.ends_with(
      "\n\n## 输出要求\n1. 知识卡片面向 "
      "AI：高信息密度、精确、无冗余修饰——列清职责、关键函数/类、数据流、坑与约定。\n"
      "2. 每个逻辑模块（可能是多个文件）产出一张卡片；琐碎文件可以合并，不要为每个文件强制出卡。\n"
      "3. 输出严格 JSON（不要 markdown 代码块）：\n"
      R"json({"cards":[{"slug":"英文短标识","title":"卡片标题","module":"所属模块",)json"
      R"json("category":"分类(如 服务/组件/数据/配置)","summary":"一句话摘要",)json"
      R"json("source":"代表性源文件相对路径","body":"卡片正文（高密度 markdown）"}]})json"));
  const std::string wiki = prompts()[1];
  // The old card has no summary, and it is listed with nothing after the colon instead of being
  // left out.
  EXPECT_EQ(
      wiki,
      "你是技术文档作者。以下是项目的知识卡片清单（每张卡片一句话摘要）。请为人类读者写一份项目"
      " Wiki。\n\n"
      "## 知识卡片清单\n- Old：\n\n\n## 写作要求\n"
      "1. 面向人类：分层目录结构、通俗易懂的解释、必要的背景与示例，避免 AI "
      "风格的条目式高密度罗列。\n"
      "2. 结构：项目概览 → 架构总览 → 模块详解（按主题聚合）→ 常见任务指引 → 注意事项/坑。\n"
      "3. 直接输出 Markdown 正文（不要代码块围栏、不要前后缀说明）。");
}

// Without a session no request leaves the client. The card batch fails without ending the run, so
// the error that reaches the user is the wiki step finding no cards.
TEST_F(Generation, SignedOutEndsWithoutCards) {
  write("a.md", "alpha");
  session_->clear();
  run_task();
  const std::vector<std::string> events = take_events();
  // Two index events, one for the cards, one for the wiki, and the closing one. That last event
  // has done set to true even though its phase is error, so a listener must look at the phase to
  // tell the outcome.
  ASSERT_EQ(events.size(), 5U);
  EXPECT_EQ(
      events.back(),
      R"({"done":true,"message":"没有可用的知识卡片，无法生成 Wiki","percent":0,"phase":"error"})");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_FALSE(fs::exists(knowledge() / "WIKI.md"));
}

TEST_F(Generation, AFailedWikiRequestKeepsTheOldWiki) {
  write("a.md", "alpha");
  write(".quenlow/knowledge/WIKI.md", "old wiki");
  fake::add_completion(server_, cards_answer({{"a", "A", "a.md"}}));
  // Cards are written before the wiki is asked for, so they survive this failure, and WIKI.md is
  // only replaced once there is a new text.
  fake::add_inference(server_, fake::status_answer(401, "expired"));
  EXPECT_EQ(run(), "error: 服务端返回 401 Unauthorized");
  EXPECT_EQ(read_file(knowledge() / "WIKI.md"), "old wiki");
  EXPECT_TRUE(fs::exists(knowledge() / "cards" / "a.md"));
}

TEST_F(Generation, AnEmptyWorkspaceHasNoCardsForAWiki) {
  // The file list and the record of cards are written even when empty, before the wiki step fails
  // for want of cards.
  EXPECT_EQ(run(), "error: 没有可用的知识卡片，无法生成 Wiki");
  EXPECT_EQ(read_file(knowledge() / "index" / "files.json"), "[]");
  EXPECT_EQ(read_file(knowledge() / "cards" / "index_meta.json"), "{\n  \"generated\": {}\n}");
}

TEST_F(Generation, LinksPlantedInTheKnowledgeFolderAreReplacedNeverWrittenThrough) {
  TempDir outside;
  write_bytes(outside.path() / "bashrc", "kept");
  write_bytes(outside.path() / "card", "kept");
  write("a.md", "alpha");
  fs::create_directories(knowledge() / "cards");
  // Opening any of these three paths for writing in the ordinary way would follow the link and
  // overwrite a file outside the workspace. The run must put a regular file in place of the link
  // and leave the target's bytes alone.
  fs::create_symlink(outside.path() / "bashrc", knowledge() / "WIKI.md");
  fs::create_symlink(outside.path() / "card", knowledge() / "cards" / "a.md");
  fs::create_symlink(outside.path() / "bashrc", knowledge() / "cards" / "index_meta.json");
  fake::add_completion(server_, cards_answer({{"a", "A", "a.md"}}));
  fake::add_completion(server_, "wiki");
  EXPECT_EQ(run(), "知识生成完成：1 张卡片，Wiki 已更新（本轮新增 1 张）");
  EXPECT_EQ(read_file(outside.path() / "bashrc"), "kept");
  EXPECT_EQ(read_file(outside.path() / "card"), "kept");
  EXPECT_FALSE(fs::is_symlink(knowledge() / "WIKI.md"));
  EXPECT_EQ(read_file(knowledge() / "WIKI.md"), "wiki");
  EXPECT_FALSE(fs::is_symlink(knowledge() / "cards" / "a.md"));
  EXPECT_FALSE(fs::is_symlink(knowledge() / "cards" / "index_meta.json"));
}

// Whether any file (not a folder) is below `dir`.
bool holds_files(const fs::path& dir) {
  // The iterator does not descend into linked folders by default, and it throws if `dir` itself
  // does not exist.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_directory()) return true;
  }
  return false;
}

TEST_F(Generation, AKnowledgeFolderThatIsALinkIsRefused) {
  TempDir outside;
  write("a.md", "alpha");
  fs::create_directories(workspace_.path() / ".quenlow");
  // Here the folder itself is the link, not a file in it, and it is refused instead of replaced.
  // The message is the system's text for ELOOP, and the run ends before any request is made.
  fs::create_directory_symlink(outside.path(), knowledge());
  EXPECT_EQ(run(), "error: Too many levels of symbolic links");
  EXPECT_FALSE(holds_files(outside.path()));
  EXPECT_TRUE(server_.requests().empty());

  // fs::remove deletes the link and leaves its target, which the second half uses again.
  fs::remove(knowledge());
  fs::create_directories(knowledge());
  fs::create_directory_symlink(outside.path(), knowledge() / "cards");
  EXPECT_EQ(run(), "error: Too many levels of symbolic links");
  EXPECT_FALSE(holds_files(outside.path()));
  // The file list is written before the cards folder is opened, so it is there although the run
  // failed.
  EXPECT_TRUE(fs::exists(knowledge() / "index" / "files.json"));
}

TEST_F(Generation, AQuenlowFolderThatCannotBeMadeIsTheAnswer) {
  // A regular file where the folder belongs makes the run fail before its first progress event.
  write(".quenlow", "a file in the way");
  EXPECT_EQ(run(), "error: Not a directory");
  EXPECT_TRUE(take_events().empty());
}

TEST_F(Generation, TheCardRequestIsTheGoldenBody) {
  fake::add_completion(server_, "{}");
  // The tab, the quotes and the Chinese text make the comparison cover how the prompt is escaped
  // in the JSON body. The model's text comes back as it is, without being read as cards.
  EXPECT_EQ(generate_cards_with_model(env_, "列出\t卡片：\"a\"", 1234), "{}");
  ASSERT_EQ(server_.requests().size(), 1U);
  const std::string body = server_.requests()[0].body;
  EXPECT_TRUE(fakes::matches_golden_body("knowledge_cards", body)) << body;
}

}  // namespace
}  // namespace quenlow::services::knowledge
