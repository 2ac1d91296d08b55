// Two real programs on one data folder, each with a runtime folder of its own (so the
// single-instance socket does not bring them together): the second is refused at once, and a
// task that is due when both start runs once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace quenlow::e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "data_folder_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* folder : {"data", "run-a", "run-b"}) {
      std::filesystem::create_directories(root_ / folder);
    }
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::unique_ptr<ChildProcess> start(const std::string& runtime_folder) {
    return std::make_unique<ChildProcess>(
        QUENLOW_BINARY, std::vector<std::string>{"--headless"},
        std::map<std::string, std::string>{{"QUENLOW_DATA_DIR", (root_ / "data").native()},
                                           {"XDG_RUNTIME_DIR", (root_ / runtime_folder).native()},
                                           {"QUENLOW_LOG", ""}});
  }

  Json call(ChildProcess& program, const std::string& cmd, const Json& args) {
    const int id = ++next_id_;
    program.send(Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
    const std::string head = R"({"id":)" + std::to_string(id) + ",";
    const auto line = program.read_until(head, 20s);
    if (!line) return Json{{"err", "<no answer>"}};
    return Json::parse(line->substr(line->find(head)));
  }

  // Runs `sql` on the data folder's database with the sqlite3 shell.
  void sql(const std::string& statement) {
    ChildProcess shell("sqlite3", {(root_ / "data" / "quenlow.db").native(), statement}, {});
    ASSERT_EQ(shell.wait(20s), 0) << shell.error_output();
  }

  std::filesystem::path root_;
  int next_id_ = 0;
};

TEST_F(DataFolderTest, ASecondProgramIsRefusedAndADueTaskRunsOnce) {
  // A yearly task, made due before the two programs start.
  {
    const std::unique_ptr<ChildProcess> first = start("run-a");
    const Json created = call(*first, "create_scheduled_task",
                              {{"name", "每日汇报"},
                               {"schedule", {{"kind", "cron"}, {"expr", "0 0 1 1 *"}}},
                               {"payload", {{"message", "report"}, {"model", "m"}}}});
    ASSERT_TRUE(created.contains("ok")) << created.dump();
    first->close_input();
    ASSERT_EQ(first->wait(20s), 0);
  }
  sql("UPDATE scheduled_tasks SET next_run = '2000-01-01T00:00:00+00:00'");

  std::vector<std::unique_ptr<ChildProcess>> programs;
  programs.push_back(start("run-a"));
  programs.push_back(start("run-b"));
  // Whichever came second ends at once.
  std::optional<std::size_t> refused;
  for (const auto deadline = std::chrono::steady_clock::now() + 20s;
       !refused && std::chrono::steady_clock::now() < deadline;) {
    for (std::size_t i = 0; i < programs.size() && !refused; ++i) {
      if (programs[i]->wait(50ms)) refused = i;
    }
  }
  ASSERT_TRUE(refused) << "both programs run on one data folder";
  ChildProcess& second = *programs[*refused];
  ChildProcess& running = *programs[1 - *refused];
  EXPECT_EQ(second.wait(0ms), 1);
  const std::string lock = (root_ / "data" / "quenlow.lock").native();
  const std::string errors = second.error_output();
  EXPECT_EQ(errors.substr(0, errors.find('\n')),
            "Failed to launch Quenlow: another Quenlow is already running on the data folder " +
                (root_ / "data").native() + " (it holds " + lock +
                "); end it, or give this start a data folder of its own (QUENLOW_DATA_DIR)");

  // The program that runs records its run of the task.
  Json tasks;
  for (const auto deadline = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < deadline;) {
    tasks = call(running, "list_scheduled_tasks", Json::object())["ok"];
    if (tasks.size() == 1 && !tasks[0]["last_run"].is_null()) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(tasks.size(), 1U);
  ASSERT_FALSE(tasks[0]["last_run"].is_null()) << tasks.dump();
  const Json chats = call(running, "list_chats", Json::object())["ok"];
  EXPECT_EQ(std::count_if(chats.begin(), chats.end(),
                          [](const Json& chat) { return chat["title"] == "每日汇报"; }),
            1);
}

TEST_F(DataFolderTest, TheFolderIsFreeAgainOnceTheProgramHasEnded) {
  const std::unique_ptr<ChildProcess> first = start("run-a");
  EXPECT_TRUE(call(*first, "get_setting", {{"key", "k"}}).contains("ok"));
  first->close_input();
  ASSERT_EQ(first->wait(20s), 0);
  const std::unique_ptr<ChildProcess> second = start("run-b");
  EXPECT_TRUE(call(*second, "get_setting", {{"key", "k"}}).contains("ok"));
}

}  // namespace
}  // namespace quenlow::e2e
