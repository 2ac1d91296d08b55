// The chat copy in a workspace's .quenlow/conversations folder against a temp database and
// real folders: which folder, the file's form, the ids and folders that write nothing, and a
// writer killed before its rename.
#include "services/workspace/conversation_copy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "db/init/init_db.h"
#include "db/pool.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "records/mirror.h"
#include "services/agent_files/folder_handle.h"
#include "services/workspace/conversation_import.h"
#include "services/workspace/paths.h"

namespace quenlow::services::workspace {
namespace {

namespace fs = std::filesystem;
using db::testing::read_text;
using db::testing::TempDir;
using Json = nlohmann::json;

class ConversationCopyTest : public ::testing::Test {
 protected:
  ConversationCopyTest() : pool_(db::init::init_db(temp_.path() / "data")) {
    fs::create_directories(ws_);
  }

  db::Chat chat(const std::string& id, std::optional<std::string> work_dir) {
    pool_.acquire()
        ->prepare("INSERT INTO chats (id, title, model, work_dir) VALUES ($1, '标题', 'm1', $2)")
        .bind("$1", id)
        .bind("$2", work_dir)
        .run();
    return *db::queries::get_chat(pool_, id);
  }
  void add_row(const std::string& chat_id, const std::string& role, const std::string& parts,
               std::optional<std::string> metadata = std::nullopt) {
    db::queries::insert_message_at_end(pool_,
                                       {.message_id = chat_id + "-" + std::to_string(++rows_),
                                        .chat_id = chat_id,
                                        .role = role,
                                        .parts = parts,
                                        .metadata = std::move(metadata),
                                        .searchable_text = "text"});
  }
  fs::path copy_path(const fs::path& ws, const std::string& id) const {
    return conversations_dir(ws) / (id + ".json");
  }

  TempDir temp_;
  fs::path ws_ = temp_.path() / "ws";
  db::Pool pool_;
  int rows_ = 0;
};

TEST_F(ConversationCopyTest, TheCopyIsTwoSpaceJsonWithThePartsAsStoredText) {
  const db::Chat row = chat("c1", ws_.string());
  const std::string parts = R"([{"text":"你好 \"x\"","type":"text"}])";
  add_row("c1", "user", parts);
  add_row("c1", "assistant", R"([{"text":"hi","type":"text"}])", R"({"k":1})");
  mirror_chat_to_workspace(pool_, row);

  const std::string text = read_text(copy_path(ws_, "c1"));
  EXPECT_TRUE(
      text.starts_with("{\n  \"id\": \"c1\",\n  \"title\": \"标题\",\n  \"model\": \"m1\","))
      << text;
  EXPECT_FALSE(text.ends_with("\n"));
  EXPECT_NE(text.find("\n  \"messages\": [\n    {\n      \"message_id\": \"c1-1\",\n"),
            std::string::npos)
      << text;
  const Json copy = Json::parse(text);
  ASSERT_EQ(copy["messages"].size(), 2U);
  EXPECT_EQ(copy["messages"][0], (Json{{"message_id", "c1-1"},
                                       {"sequence", 0},
                                       {"role", "user"},
                                       {"parts", parts},
                                       {"metadata", nullptr},
                                       {"searchable_text", "text"}}));
  EXPECT_TRUE(copy["messages"][0]["parts"].is_string());
  EXPECT_EQ(copy["messages"][1]["metadata"], R"({"k":1})");
  EXPECT_EQ(copy["agent_id"], "");
  EXPECT_EQ(copy["task_id"], nullptr);
  EXPECT_FALSE(copy.contains("work_dir"));
  EXPECT_EQ(records::ChatMirror::deserialize(text).serialize(), text);

  add_row("c1", "user", R"([{"text":"again","type":"text"}])");
  mirror_chat_to_workspace(pool_, row);
  EXPECT_EQ(Json::parse(read_text(copy_path(ws_, "c1")))["messages"].size(), 3U);
}

TEST_F(ConversationCopyTest, WithoutAFolderOfItsOwnTheChatGoesToTheBoundWorkspace) {
  const fs::path bound = temp_.path() / "bound";
  fs::create_directories(bound);
  const db::Chat unbound = chat("c1", std::nullopt);
  add_row("c1", "user", "[]");
  mirror_chat_to_workspace(pool_, unbound);
  EXPECT_FALSE(fs::exists(bound / ".quenlow"));

  db::queries::set_setting(pool_, "workspace_dir", bound.string());
  mirror_chat_to_workspace(pool_, unbound);
  EXPECT_TRUE(fs::is_regular_file(copy_path(bound, "c1")));
}

TEST_F(ConversationCopyTest, NothingIsWrittenForTheseChats) {
  db::queries::set_setting(pool_, "workspace_dir", ws_.string());
  const fs::path gone = temp_.path() / "gone";
  struct Case {
    const char* id;
    std::optional<std::string> work_dir;
    bool with_rows;
  };
  const Case cases[] = {
      {"empty-dir", "", true},           // an empty work_dir opts out, the setting is not read
      {"missing", gone.string(), true},  // a folder that no longer exists
      {"no-rows", ws_.string(), false}, {"../x", ws_.string(), true},
      {"a/b", ws_.string(), true},      {"..", ws_.string(), true},
  };
  for (const Case& item : cases) {
    const db::Chat row = chat(item.id, item.work_dir);
    if (item.with_rows) add_row(item.id, "user", "[]");
    mirror_chat_to_workspace(pool_, row);
  }
  EXPECT_FALSE(fs::exists(ws_ / ".quenlow"));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(temp_.path() / "x.json"));
  EXPECT_FALSE(fs::exists(ws_ / ".quenlow" / "x.json"));
}

TEST_F(ConversationCopyTest, AWriterKilledBeforeItsRenameLeavesTheOldCopyWhole) {
  const db::Chat row = chat("c1", ws_.string());
  add_row("c1", "user", R"([{"text":"one","type":"text"}])");
  mirror_chat_to_workspace(pool_, row);
  const std::string before = read_text(copy_path(ws_, "c1"));

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The copy's own write path, killed halfway through the new content.
    agent_files::FolderHandle::open(conversations_dir(ws_))
        .replace_file("c1.json", [](const agent_files::FolderHandle::Sink& sink) {
          sink("{\n  \"id\": \"c1\",\n  \"tit");
          raise(SIGKILL);
        });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(read_text(copy_path(ws_, "c1")), before);
  add_row("c1", "user", R"([{"text":"two","type":"text"}])");
  mirror_chat_to_workspace(pool_, row);
  EXPECT_EQ(records::ChatMirror::deserialize(read_text(copy_path(ws_, "c1"))).messages.size(), 2U);
}

TEST_F(ConversationCopyTest, ACopyIsBroughtBackByImport) {
  const db::Chat row = chat("c1", ws_.string());
  add_row("c1", "user", R"([{"text":"carried","type":"text"}])");
  mirror_chat_to_workspace(pool_, row);
  const db::Pool other(db::init::init_db(temp_.path() / "other"));
  EXPECT_EQ(import_conversations(other, ws_), 1U);
  EXPECT_EQ(db::queries::get_messages(other, "c1").at(0).parts,
            R"([{"text":"carried","type":"text"}])");
}

}  // namespace
}  // namespace quenlow::services::workspace
