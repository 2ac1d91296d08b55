// A fixture that runs the real program with --headless in a temp folder of its own (data,
// run and ws below it) and talks to it by invoke lines.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace quenlow::e2e {

class HeadlessProgramTest : public ::testing::Test {
 protected:
  using Json = nlohmann::json;

  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "headless_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* folder : {"data", "run", "ws"})
      std::filesystem::create_directories(root_ / folder);
    process_ = std::make_unique<ChildProcess>(
        QUENLOW_BINARY, std::vector<std::string>{"--headless"},
        std::map<std::string, std::string>{{"QUENLOW_DATA_DIR", (root_ / "data").native()},
                                           {"XDG_RUNTIME_DIR", (root_ / "run").native()},
                                           {"QUENLOW_LOG", ""}});
  }
  void TearDown() override {
    process_.reset();
    std::filesystem::remove_all(root_);
  }

  // The answer of one call: {"ok": …} or {"err": …}.
  Json call(const std::string& cmd, const Json& args = Json::object()) {
    const int id = ++next_id_;
    process_->send(Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
    const std::string head = R"({"id":)" + std::to_string(id) + ",";
    const std::optional<std::string> line = process_->read_until(head);
    if (!line) return Json{{"err", "<no answer>"}};
    Json answer = Json::parse(line->substr(line->find(head)));
    answer.erase("id");
    return answer;
  }

  // The event lines read so far.
  std::vector<Json> events() const {
    std::vector<Json> found;
    for (const std::string& line : process_->lines()) {
      if (line.rfind(R"({"event":)", 0) == 0) found.push_back(Json::parse(line));
    }
    return found;
  }

  // One read of the whole file: the update tests read the programs, which a sanitizer build makes
  // hundreds of megabytes.
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(std::filesystem::file_size(path), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
  }

  static void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path root_;
  int next_id_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace quenlow::e2e
