// Two real programs on one data folder, each with a runtime folder of its own (so the
// single-instance socket does not bring them together): the second is refused at once, and a
// task that is due when both start runs once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "headless_program_test.h"

namespace quenlow::e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

class DataFolderTest : public HeadlessProgramTest {
 protected:
  void SetUp() override {
    HeadlessProgramTest::SetUp();
    for (const char* folder : {"run-a", "run-b"})
      std::filesystem::create_directories(root_ / folder);
  }

  std::unique_ptr<HeadlessProgram> start(const std::string& runtime_folder) {
    return std::make_unique<HeadlessProgram>(root_ / "data", root_ / runtime_folder);
  }

  // Runs `sql` on the data folder's database with the sqlite3 shell.
  void sql(const std::string& statement) {
    ChildProcess shell("sqlite3", {(root_ / "data" / "quenlow.db").native(), statement}, {});
    ASSERT_EQ(shell.wait(20s), 0) << shell.error_output();
  }
};

TEST_F(DataFolderTest, ASecondProgramIsRefusedAndADueTaskRunsOnce) {
  // A yearly task, made due before the two programs start.
  {
    const std::unique_ptr<HeadlessProgram> first = start("run-a");
    const Json created = first->call("create_scheduled_task",
                                     {{"name", "每日汇报"},
                                      {"schedule", {{"kind", "cron"}, {"expr", "0 0 1 1 *"}}},
                                      {"payload", {{"message", "report"}, {"model", "m"}}}});
    ASSERT_TRUE(created.contains("ok")) << created.dump();
    first->close_input();
    ASSERT_EQ(first->wait(20s), 0);
  }
  sql("UPDATE scheduled_tasks SET next_run = '2000-01-01T00:00:00+00:00'");

  std::vector<std::unique_ptr<HeadlessProgram>> programs;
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
  HeadlessProgram& second = *programs[*refused];
  HeadlessProgram& running = *programs[1 - *refused];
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
    tasks = running.call("list_scheduled_tasks", Json::object())["ok"];
    if (tasks.size() == 1 && !tasks[0]["last_run"].is_null()) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(tasks.size(), 1U);
  ASSERT_FALSE(tasks[0]["last_run"].is_null()) << tasks.dump();
  const Json chats = running.call("list_chats", Json::object())["ok"];
  EXPECT_EQ(std::count_if(chats.begin(), chats.end(),
                          [](const Json& chat) { return chat["title"] == "每日汇报"; }),
            1);
}

TEST_F(DataFolderTest, TheFolderIsFreeAgainOnceTheProgramHasEnded) {
  const std::unique_ptr<HeadlessProgram> first = start("run-a");
  EXPECT_TRUE(first->call("get_setting", {{"key", "k"}}).contains("ok"));
  first->close_input();
  ASSERT_EQ(first->wait(20s), 0);
  const std::unique_ptr<HeadlessProgram> second = start("run-b");
  EXPECT_TRUE(second->call("get_setting", {{"key", "k"}}).contains("ok"));
}

}  // namespace
}  // namespace quenlow::e2e
