// A run's preparation end to end: the system prompt of its first request, the memory recall in
// the chat and in the stored answer, the memory reference, mentions, the index refresh and the
// trace lines, against a temp data folder and the loopback account-server fake.
#include "services/agent/preparation/run_preparation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/queries.h"
#include "services/agent/loop_fixture.h"
#include "services/agent/preparation/mode_blocks.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"
#include "services/prompt/mode_prompts.h"
#include "services/prompt/system_prompt.h"

namespace quenlow::services::agent::testing {
namespace {

namespace fake = fakes::account;
namespace fs = std::filesystem;
using db::testing::write_text;
using Json = nlohmann::json;

// The tests here follow one pattern: seed the temp folder and the database, queue a scripted model
// answer on the fake server, call run(), then look at what came out. Results are read from four
// places: the recorded inference bodies, the emitted events, the stored rows and the trace lines.
// Answers have to be queued before run(), since the run asks for them while it is going on. The
// fixture's helpers below only write the memory file and filter those recordings.
constexpr std::string_view kBuiltin = "builtin-xiaoq";

// The temp folder plays two parts at once: it is the data folder with agents, memory and installed
// skills, and also the workspace with its own files. Paths built here therefore all start from
// dir_.
class RunPreparationTest : public LoopTest {
 protected:
  fs::path awareness() const { return agent_files::agent_awareness_dir(dir_.path(), kBuiltin); }
  fs::path memory_file() const {
    // The memory lives under a key derived from the workspace path in its native spelling. A run
    // finds the file only if it derives the same key, so this has to go through workspace_key and
    // not through a fixed folder name.
    return agent_files::agent_memory_path(dir_.path(), kBuiltin,
                                          agent_files::workspace_key(dir_.path().native())) /
           "memory.md";
  }
  void write_memory(std::string_view text) const {
    // The keyed folder does not exist in a fresh temp folder, and a file cannot be written into a
    // missing one. The call does nothing if the folder is already there.
    fs::create_directories(memory_file().parent_path());
    write_text(memory_file(), text);
  }
  std::string first_system_prompt() const {
    const std::vector<Json> bodies = inference_bodies();
    // With no request recorded, front() on the empty vector would be undefined behaviour. The
    // empty string makes a comparison with an expected prompt fail normally instead.
    if (bodies.empty()) return {};
    const Json& first = bodies.front()["messages"][0];
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(first["role"], "system");
    return first["content"].get<std::string>();
  }
  // The recall's tool_call and tool_result payloads.
  std::vector<Json> recall_events() const {
    std::vector<Json> out;
    for (const Event& event : events_.all()) {
      // The filter goes by event name alone and keeps the order of emission, which is why the
      // tests can take index 0 as the call and index 1 as the result.
      if (event.name == "agent:tool_call" || event.name == "agent:tool_result") {
        out.push_back(Json::parse(event.payload));
      }
    }
    return out;
  }
  std::vector<std::string> preparation_traces() const {
    std::vector<std::string> out;
    for (const std::string& line : traces()) {
      // Lines containing " iter" are dropped, so a preparation line with that text in it would
      // vanish from the comparison too.
      if (line.find(" iter") == std::string::npos) out.push_back(line);
    }
    return out;
  }
};

TEST_F(RunPreparationTest, ACodeRunSendsTheFullSystemPromptWithItsModeBlocks) {
  fs::create_directories(awareness());
  write_text(awareness() / "soul.md", "be brief");
  write_text(dir_.path() / "CLAUDE.md", "use tabs");
  write_memory("earlier work");
  write_text(dir_.path() / "user_profile.md", "likes tea");
  // One skill goes in each of the two places: this one in the workspace's folder, described by its
  // heading, and docx below in the data folder, described by its manifest. They become "- slides:
  // Slides" and "- docx: Word files", workspace skills first.
  fs::create_directories(dir_.path() / ".work" / "skills" / "slides");
  write_text(dir_.path() / ".work" / "skills" / "slides" / "SKILL.md", "# Slides\n");
  fs::create_directories(dir_.path() / "skills" / "docx");
  write_text(dir_.path() / "skills" / "docx" / "manifest.json",
             R"({"id":"docx","name":"Word","description":"Word files","version":"1"})");
  fs::create_directories(dir_.path() / ".quenlow" / "knowledge" / "cards");
  write_text(dir_.path() / ".quenlow" / "knowledge" / "cards" / "a.md",
             "---\ntitle: Alpha\nsummary: the a module\n---\n\nbody");
  fake::add_inference(server_, fake::text_answer({"done"}));

  AgentRunOptions options;
  options.workspace_mode = "code";
  // These two options are what bring in the plan-first and the expert-team block expected further
  // down.
  options.spec_enabled = true;
  options.team_mode = "experts";
  ASSERT_TRUE(run("hi", options).ok);

  // The agent's own prompt is read from its row, so the expectation follows the stored text
  // without copying it.
  const db::Agent agent = *db::queries::get_agent(pool_, kBuiltin);
  // The expectation uses the same builder as the run, so what is checked here is the values handed
  // to it: skill lines and their order, the soul.md and CLAUDE.md sections, the memory and the
  // profile.
  std::string expected =
      prompt::build_system_prompt(dir_.path(), {"- slides: Slides", "- docx: Word files"},
                                  {"小Q",
                                   agent.system_prompt,
                                   "balanced",
                                   "",
                                   {{"协作风格", "be brief"}, {"外部兼容指引", "use tabs"}},
                                   "earlier work",
                                   "likes tea",
                                   true});
  // The whole string is compared, so the order of these appends counts: knowledge catalogue, plan
  // first, expert team, and the code mode text at the end.
  expected += knowledge_catalogue_block({{"Alpha", "the a module"}}, false);
  expected += kPlanFirstBlock;
  expected += kExpertTeamBlock;
  prompt::append_code_mode_prompt(expected);
  EXPECT_EQ(first_system_prompt(), expected);
  // A literal check beside the builder: it would still notice a changed persona section when both
  // sides of the comparison above change together.
  EXPECT_NE(expected.find("<agent_persona>\n当前智能体：小Q\n\n你是小Q"), std::string::npos);

  // The memory became a reference of the chat.
  const std::vector<std::string> refs = events_.payloads("agent:refs_updated");
  ASSERT_EQ(refs.size(), 1U);
  const Json listed = Json::parse(refs[0]);
  EXPECT_EQ(listed["chat_id"], chat_id_);
  ASSERT_EQ(listed["refs"].size(), 1U);
  EXPECT_EQ(listed["refs"][0]["kind"], "memory");
  EXPECT_EQ(listed["refs"][0]["name"], "memory.md");
}

TEST_F(RunPreparationTest, TheMemoryRecallIsShownAndStoredButNeverSent) {
  std::string memory;
  for (int index = 0; index < 1234; ++index) memory += "m";
  write_memory(memory);
  fake::add_inference(server_, fake::text_answer({"ok"}));
  ASSERT_TRUE(run("hi").ok);

  const std::vector<Json> shown = recall_events();
  ASSERT_EQ(shown.size(), 2U);
  // The id is new for each run, so it is taken from the first event. Finding it again in the
  // second event shows that call and result belong together.
  const std::string id = shown[0]["tool_call_id"];
  EXPECT_EQ(shown[0], (Json{{"arguments", "已调取：中期记忆 1234 字符"},
                            {"chat_id", chat_id_},
                            {"tool_call_id", id},
                            {"tool_name", "记忆调取"}}));
  EXPECT_EQ(shown[1], (Json{{"chat_id", chat_id_},
                            {"error", false},
                            {"result", "已调取：中期记忆 1234 字符"},
                            {"tool_call_id", id},
                            {"tool_name", "记忆调取"}}));
  EXPECT_EQ(id.size(), 36U);

  const std::vector<db::Message> stored = db::queries::get_messages(pool_, chat_id_);
  ASSERT_EQ(stored.size(), 2U);
  // Row 0 is the user's message and row 1 the answer. The recall is stored as one part that holds
  // both arguments and result, ahead of the answer's text, whereas the chat got two events.
  const Json parts = Json::parse(stored[1].parts);
  ASSERT_EQ(parts.size(), 2U);
  EXPECT_EQ(parts[0]["type"], "tool_use");
  EXPECT_EQ(parts[0]["name"], "记忆调取");
  EXPECT_EQ(parts[0]["arguments"], "已调取：中期记忆 1234 字符");
  EXPECT_EQ(parts[0]["result"], "已调取：中期记忆 1234 字符");
  EXPECT_EQ(parts[0]["error"], false);
  // The stored part carries an id of its own, so the event's id cannot be used to look it up.
  EXPECT_NE(parts[0]["tool_call_id"], id);
  EXPECT_EQ(parts[1], (Json{{"text", "ok"}, {"type", "text"}}));
  // Just the system prompt and the user's message: a recall passed on to the model would add to
  // this count.
  EXPECT_EQ(inference_bodies()[0]["messages"].size(), 2U);
  EXPECT_TRUE(events_.payloads("agent:refs_updated").empty());  // not a code run
}

TEST_F(RunPreparationTest, AnAgentWithMemoryOffAnnouncesThatMemoryIsOff) {
  write_memory("memo 42");
  // The switch is a field of the agent's row, so the row has to be changed before the run starts.
  db::Agent agent = *db::queries::get_agent(pool_, kBuiltin);
  agent.memory_enabled = false;
  db::queries::update_agent(pool_, agent);
  fake::add_inference(server_, fake::text_answer({"ok"}));
  ASSERT_TRUE(run("hi").ok);
  const std::vector<Json> shown = recall_events();
  ASSERT_EQ(shown.size(), 2U);
  EXPECT_EQ(shown[0]["arguments"], "跨对话记忆已关闭：本轮仅使用当前对话上下文");
  // The memory file does exist, so its text missing from the prompt is due to the switch and not
  // to an empty memory.
  EXPECT_EQ(first_system_prompt().find("memo 42"), std::string::npos);
}

TEST_F(RunPreparationTest, ACodeRunWithoutMemorySendsTheReferenceListAnyway) {
  fake::add_inference(server_, fake::text_answer({"ok"}));
  AgentRunOptions options;
  options.workspace_mode = "code";
  ASSERT_TRUE(run("hi", options).ok);
  EXPECT_TRUE(recall_events().empty());  // memory on, nothing to recall
  // Comparing the whole vector with the raw payload fixes three things: a single event, the key
  // order in its text, and an empty array in place of a missing list.
  EXPECT_EQ(events_.payloads("agent:refs_updated"),
            std::vector<std::string>{R"({"chat_id":")" + chat_id_ + R"(","refs":[]})"});
  EXPECT_TRUE(db::queries::list_agent_refs(pool_, chat_id_).empty());
}

TEST_F(RunPreparationTest, AGivenSystemPromptSkipsThePreparationButGetsTheModeBlocks) {
  // Memory is there to be recalled, so the missing recall and reference events below show that the
  // step was skipped.
  write_memory("earlier work");
  fake::add_inference(server_, fake::text_answer({"ok"}));
  AgentRunOptions options;
  options.system_prompt = "given";
  options.workspace_mode = "code";
  ASSERT_TRUE(run("hi", options).ok);
  // The given text stands in for the built prompt, and only the code mode block follows it, as
  // neither the plan nor the team option is set.
  std::string expected = "given";
  prompt::append_code_mode_prompt(expected);
  EXPECT_EQ(first_system_prompt(), expected);
  EXPECT_TRUE(recall_events().empty());
  EXPECT_TRUE(events_.payloads("agent:refs_updated").empty());
  const std::vector<std::string> lines = traces();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "run_agent_loop pre awareness/memory"),
            lines.end());
}

TEST_F(RunPreparationTest, MentionsReachTheModelWhileTheRowKeepsTheMessageAsTyped) {
  write_text(dir_.path() / "notes.txt", "note body");
  fake::add_inference(server_, fake::text_answer({"ok"}));
  const std::string message =
      "read @[file:" + (dir_.path() / "notes.txt").string() + "] with @[tool:Grep]";
  ASSERT_TRUE(run(message).ok);
  // Tool hint, file content and typed text are joined by blank lines. Cutting both mentions out of
  // "read @[file:...] with @[tool:Grep]" leaves "read  with ": the two spaces around the file
  // mention stay, the one at the end is trimmed.
  EXPECT_EQ(inference_bodies()[0]["messages"][1]["content"],
            "Use the Grep tool for this request.\n\n<user-selected-file file=\"" +
                (dir_.path() / "notes.txt").string() +
                "\">\nnote body\n</user-selected-file>\n\nread  with");
  EXPECT_EQ(Json::parse(db::queries::get_messages(pool_, chat_id_)[0].parts)[0]["text"], message);
}

TEST_F(RunPreparationTest, QuestAndCodeRunsStartTheIndexRefreshOfTheirWorkspace) {
  std::vector<fs::path> indexed;
  bool in_task = false;
  // The callback holds references to locals of this test. That works because spawn below runs the
  // task at once, so nothing is left running when the test returns.
  env_.index_workspace = [&indexed, &in_task](const fs::path& folder) {
    EXPECT_TRUE(in_task);
    indexed.push_back(folder);
    // The spawn below has no catch, so an exception leaving the task would go on into the run and
    // also leave in_task set. The run has to stay ok in spite of it.
    throw std::runtime_error("index failed");  // dropped
  };
  env_.spawn = [&in_task](std::function<void()> task) {
    in_task = true;
    task();
    in_task = false;
    return true;
  };
  db::queries::update_chat_title(pool_, chat_id_, "named");  // no title request
  // The modes run one after another in the same chat, with one answer queued for each.
  for (const char* mode : {"chat", "quest", "code", "image"}) {
    fake::add_inference(server_, fake::text_answer({"ok"}));
    AgentRunOptions options;
    options.workspace_mode = mode;
    ASSERT_TRUE(run("hi", options).ok) << mode;
  }
  // Four runs, exactly two entries, both the workspace root: a refresh for a chat or image run
  // would add a third.
  EXPECT_EQ(indexed, (std::vector<fs::path>{dir_.path(), dir_.path()}));
}

TEST_F(RunPreparationTest, TheTraceLinesOfThePreparationComeInOrder) {
  fake::add_inference(server_, fake::text_answer({"ok"}));
  // The one mention gives "mentions=1" below, and the still empty chat gives "history=0".
  ASSERT_TRUE(run("@[tool:Read] hi").ok);
  // Equality of the vectors pins the order and also rules out extra lines. The two lock lines come
  // from registering the run, which therefore happens after the system prompt is built and before
  // the mentions are resolved.
  EXPECT_EQ(preparation_traces(),
            (std::vector<std::string>{
                "run_agent_loop ENTER chat=" + chat_id_ + " mode=chat model=deepseek-v4-flash",
                "run_agent_loop pre awareness/memory", "run_agent_loop post awareness/memory",
                "run_agent_loop pre list_installed_skills", "run_agent_loop system prompt built",
                "run_agent_loop pre states lock", "run_agent_loop post states lock",
                "run_agent_loop mentions=1", "run_agent_loop enriched prompt built",
                "run_agent_loop context built history=0", "run_agent_loop pre insert user msg",
                "run_agent_loop user msg inserted"}));
}

}  // namespace
}  // namespace quenlow::services::agent::testing
