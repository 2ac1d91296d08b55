// Which reads answer on the thread a call arrived on (the headless reader, a bridge connection)
// and which go to the pool: the pool's one thread is held while the calls are delivered, so a call
// that went there has no answer until it is let go.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command_fixture.h"

namespace quenlow::commands {
namespace {

namespace fs = std::filesystem;

runtime::TaskPoolOptions pool_of_one_thread() {
  runtime::TaskPoolOptions options;
  options.min_threads = 1;
  options.max_running = 1;
  options.max_threads = 1;
  return options;
}

class ShortReads : public CommandFixture {
 protected:
  ShortReads() : CommandFixture(pool_of_one_thread()) {
    std::ofstream(dir_ / "small.txt") << "hello";
    std::ofstream(dir_ / "big.txt") << std::string(300 * 1024, 'x');
    fs::create_directories(dir_ / "few");
    for (int i = 0; i < 3; ++i) std::ofstream(dir_ / "few" / std::to_string(i));
    fs::create_directories(dir_ / "many");
    for (int i = 0; i < 2000; ++i) {
      std::ofstream(dir_ / "many" / ("an entry with a long name " + std::to_string(i)));
    }
  }

  // Delivers the call as the headless reader does.
  std::future<host::Reply> start_on_reader(const std::string& command,
                                           const std::string& args_json) {
    auto promise = std::make_shared<std::promise<host::Reply>>();
    auto future = promise->get_future();
    dispatcher_.deliver(host::Call{
        command, host::Payload::json(json::parse(args_json)), host::Origin{"main", true},
        host::Resolver([promise](host::Reply reply) { promise->set_value(std::move(reply)); }),
        host::Delivery::kMayWait});
    return future;
  }

  // Holds the pool's thread until release().
  void hold_the_pool() {
    app_.spawn_call([this] {
      std::unique_lock lock(mutex_);
      release_signal_.wait(lock, [this] { return released_; });
    });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    release_signal_.notify_all();
  }

  std::string path_args(const fs::path& path) const {
    return nlohmann::json{{"path", path.string()}}.dump();
  }

  std::mutex mutex_;
  std::condition_variable release_signal_;
  bool released_ = false;  // guarded by mutex_
};

// A read answers before its delivery returns when it is bounded: a small file or folder, a size
// that needs no walk, the device, a chat's usage, a setting. A large file, a big folder, a folder's
// size, a path that cannot be read and every write go to the pool. Either way the answer is the
// one a window's call gets.
TEST_F(ShortReads, BoundedReadsAnswerWhereTheyArriveTheRestGoToThePool) {
  struct Case {
    std::string command;
    std::string args;
    bool here;
  };
  const std::vector<Case> cases = {
      {"read_file_content", path_args(dir_ / "small.txt"), true},
      {"read_file_content", path_args(dir_ / "big.txt"), false},
      {"read_file_content", path_args(dir_ / "missing.txt"), false},
      {"read_file_content", path_args(dir_ / "few"), false},
      {"read_file_content", "{}", false},
      {"read_file_base64", path_args(dir_ / "small.txt"), true},
      {"read_file_base64", path_args(dir_ / "big.txt"), false},
      {"list_directory", path_args(dir_ / "few"), true},
      {"list_directory", path_args(dir_ / "many"), false},
      {"list_directory", path_args(dir_ / "small.txt"), false},
      {"get_file_size", path_args(dir_ / "big.txt"), true},
      {"get_file_size", path_args(dir_ / "missing.txt"), false},
      {"get_file_size", path_args(dir_ / "few"), false},
      {"workspace_status", path_args(dir_ / "many"), true},
      {"get_device_info", "{}", true},
      {"get_context_usage", R"({"chatId":"no such chat"})", true},
      {"get_setting", R"({"key":"workspace_dir"})", true},
      {"write_file_content",
       nlohmann::json{{"path", (dir_ / "out.txt").string()}, {"content", "x"}}.dump(), false},
  };
  hold_the_pool();
  std::vector<std::future<host::Reply>> answers;
  for (const Case& c : cases) {
    answers.push_back(start_on_reader(c.command, c.args));
    const bool answered =
        answers.back().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    EXPECT_EQ(answered, c.here) << c.command << " " << c.args;
  }
  release();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string on_reader = answer_text(answers[i].get());
    EXPECT_EQ(on_reader, invoke(cases[i].command, cases[i].args)) << cases[i].command;
  }
}

}  // namespace
}  // namespace quenlow::commands
