// A fixture for the tests of the real program with --headless: a temp folder of its own (data,
// run and ws below it), the program started on it by launch(), and its calls.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "headless_program.h"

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
  }
  void TearDown() override {
    process_.reset();
    std::filesystem::remove_all(root_);
  }

  // The folder the tests bind as a workspace.
  std::filesystem::path workspace() const { return root_ / "ws"; }

  // Starts the program on the folders (a program that runs is ended first), with `env` over its
  // environment and `command` in place of the build's program with --headless.
  void launch(const std::map<std::string, std::string>& env = {},
              const std::vector<std::string>& command = {QUENLOW_BINARY, "--headless"}) {
    process_.reset();
    process_ = std::make_unique<HeadlessProgram>(root_ / "data", root_ / "run", env, command);
  }

  // The program's calls (headless_program.h): the answer of a call, {"ok": …} or {"err": …}, with
  // the next id or with `id`; an invoke written now and its answer read later.
  Json call(const std::string& cmd, const Json& args = Json::object()) {
    return process_->call(cmd, args);
  }
  Json call(int id, const std::string& cmd, const Json& args = Json::object(),
            std::chrono::milliseconds timeout = kWaitLimit) {
    return process_->call(id, cmd, args, timeout);
  }
  void send(int id, const std::string& cmd, const Json& args) { process_->send(id, cmd, args); }
  Json answer(int id) { return process_->answer(id); }

  // Every event line read so far.
  std::vector<Json> events() const { return process_->events(); }

  // Signs in as "u" against the account server at `base_url`.
  void sign_in(const std::string& base_url) {
    EXPECT_EQ(process_->sign_in(base_url), (Json{{"ok", nullptr}}));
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
  std::unique_ptr<HeadlessProgram> process_;
};

}  // namespace quenlow::e2e
