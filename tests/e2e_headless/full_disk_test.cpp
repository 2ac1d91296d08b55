// A full disk under the real program: its data folder lies on a small tmpfs of this test
// program's own (private_tmpfs.h), a filler file takes the free space, and a send must end with
// the database's error instead of a success that stored nothing. Afterwards the database holds
// whole rows only, and with the space back the next send stores both of its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fakes/account_server.h"
#include "fakes/fake_server.h"
#include "headless_program.h"
#include "private_tmpfs.h"

namespace quenlow::e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace fake = fakes::account;

constexpr const char* kDiskFull = "error returned from database: database or disk is full";

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (private_tmpfs().empty()) GTEST_SKIP() << "the system allows no private tmpfs";
    data_ = private_tmpfs() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(data_);
    std::filesystem::create_directories(data_.parent_path() / "run");
    fake::add_title(server_, fake::status_answer(500));
    process_ = std::make_unique<HeadlessProgram>(data_, data_.parent_path() / "run");
  }
  void TearDown() override {
    process_.reset();
    if (!data_.empty()) {
      remove_filler(data_);
      std::filesystem::remove_all(data_);
    }
  }

  Json call(const std::string& cmd, const Json& args) { return process_->call(cmd, args); }

  // Signs in against the fake and creates a chat; its id.
  std::string sign_in_and_create_chat() {
    EXPECT_EQ(process_->sign_in(server_.base_url()), (Json{{"ok", nullptr}}));
    // The built-in skills are in place before the disk fills up.
    EXPECT_TRUE(call("list_skills", Json::object()).contains("ok"));
    return call("create_chat", {{"model", "m"}})["ok"]["id"];
  }

  // Role, sequence and text of each stored row.
  std::vector<std::string> rows(const std::string& chat) {
    std::vector<std::string> out;
    const Json answer = call("get_chat_messages", {{"id", chat}});
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    for (const Json& row : answer["ok"]) {
      std::string text;
      for (const Json& part : Json::parse(row["parts"].get<std::string>())) {
        text += part.value("text", "");
      }
      out.push_back(row["role"].get<std::string>() + " " +
                    std::to_string(row["sequence"].get<int>()) + ": " + text.substr(0, 20));
    }
    return out;
  }

  std::string integrity() {
    ChildProcess shell("sqlite3", {(data_ / "quenlow.db").native(), "PRAGMA integrity_check;"}, {});
    const auto line = shell.read_line(20s);
    return line.value_or("<no answer>");
  }

  // Whether standard error shows `text` within a while (its reader may lag behind the answer).
  bool logged(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (process_->error_output().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  std::size_t inference_requests() const {
    const auto requests = server_.requests();
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(), [](const auto& request) {
          return request.path == fake::kInferencePath &&
                 request.body.find(fake::kTitleMark) == std::string::npos;
        }));
  }

  std::filesystem::path data_;
  fakes::FakeServer server_;
  std::unique_ptr<HeadlessProgram> process_;
};

TEST_F(FullDiskTest, AUserMessageThatCannotBeStoredEndsTheSendBeforeAnyRequest) {
  fake::add_inference(server_, fake::text_answer({"stored answer"}));
  const std::string chat = sign_in_and_create_chat();
  fill_disk(data_, 0);

  EXPECT_EQ(call("send_message", {{"chatId", chat}, {"content", std::string(1 << 20, 'q')}}),
            (Json{{"err", kDiskFull}}));
  EXPECT_EQ(inference_requests(), 0U);
  EXPECT_TRUE(rows(chat).empty());

  remove_filler(data_);
  EXPECT_EQ(integrity(), "ok");
  EXPECT_EQ(call("send_message", {{"chatId", chat}, {"content", "again"}}),
            (Json{{"ok", nullptr}}));
  EXPECT_EQ(rows(chat), (std::vector<std::string>{"user 0: again", "assistant 1: stored answer"}));
}

TEST_F(FullDiskTest, AnAnswerThatCannotBeStoredFailsTheRun) {
  // Four mebibytes of answer: more than the space left after the user's row.
  std::vector<std::string> pieces(64, std::string(64 << 10, 'a'));
  fake::add_inference(server_, fake::text_answer(pieces));
  fake::add_inference(server_, fake::text_answer({"stored answer"}));
  const std::string chat = sign_in_and_create_chat();
  fill_disk(data_, 1 << 20);

  EXPECT_EQ(call("send_message", {{"chatId", chat}, {"content", "hi"}}),
            (Json{{"err", kDiskFull}}));
  EXPECT_EQ(inference_requests(), 1U);
  EXPECT_TRUE(logged("the answer of chat " + chat + " not stored: " + kDiskFull))
      << process_->error_output();
  EXPECT_EQ(rows(chat), (std::vector<std::string>{"user 0: hi"}));

  remove_filler(data_);
  EXPECT_EQ(integrity(), "ok");
  EXPECT_EQ(call("send_message", {{"chatId", chat}, {"content", "again"}}),
            (Json{{"ok", nullptr}}));
  EXPECT_EQ(rows(chat), (std::vector<std::string>{"user 0: hi", "user 1: again",
                                                  "assistant 2: stored answer"}));
}

// An honest archive of a few hundred kilobytes that holds 200 MiB: refused before a byte is
// written, so the disk keeps its space.
TEST_F(FullDiskTest, AnArchiveLargerThanTheFreeSpaceIsRefusedBeforeAnythingIsWritten) {
  const std::filesystem::path source = data_ / "src";
  std::filesystem::create_directories(source);
  {
    std::ofstream(source / "zeros.bin");
    std::filesystem::resize_file(source / "zeros.bin", std::uintmax_t{200} << 20);  // sparse
  }
  const std::filesystem::path archive = data_ / "zeros.zip";
  ASSERT_EQ(call("create_zip", {{"sourceDir", source.native()}, {"outputPath", archive.native()}}),
            (Json{{"ok", nullptr}}));
  std::filesystem::remove_all(source);
  ASSERT_LT(std::filesystem::file_size(archive), std::uintmax_t{1} << 20);

  const std::filesystem::path out = data_ / "out";
  const Json answer =
      call("extract_zip", {{"zipPath", archive.native()}, {"outputDir", out.native()}});
  ASSERT_TRUE(answer.contains("err")) << answer.dump();
  const std::string text = answer["err"];
  EXPECT_EQ(text.rfind("磁盘空间不足：解压需要 200.0 MB，目标位置只剩 ", 0), 0U) << text;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace quenlow::e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  quenlow::e2e::enter_private_tmpfs(std::size_t{96} << 20);
  const int status = RUN_ALL_TESTS();
  quenlow::e2e::leave_private_tmpfs();
  return status;
}
