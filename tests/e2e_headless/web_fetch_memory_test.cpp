// WebFetch of a gzip page that inflates to a gigabyte, through the real program under an address-
// space limit: the body stops at its cap as it is decoded, so the run answers the page's first
// megabytes and the program's memory never holds the inflated page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fakes/account_server.h"
#include "fakes/fake_server.h"
#include "fakes/gzip_body.h"
#include "headless_program_test.h"
#include "support/runtime/sanitizer.h"

namespace quenlow::e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace fake = fakes::account;

// The program's whole address space: its threads, libraries and the 8 MiB page with its parse
// fit well inside; the gigabyte the page inflates to does not.
constexpr const char* kAddressSpaceLimit = "--as=1500000000";
// The most resident memory the program may have used: far above what it needs for the capped
// page, far below the inflated page.
constexpr std::size_t kPeakResidentKib = 256 * 1024;

// The peak resident memory of process `pid` in KiB ("VmHWM"), 0 when it cannot be read.
std::size_t peak_resident_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
  }
  return 0;
}

bool built_with_a_sanitizer() {
  return QUENLOW_ADDRESS_SANITIZER || QUENLOW_THREAD_SANITIZER;
}

using WebFetchMemory = HeadlessProgramTest;

TEST_F(WebFetchMemory, AGzipPageThatInflatesToAGigabyteStopsAtTheCap) {
  if (built_with_a_sanitizer()) GTEST_SKIP() << "a sanitizer reserves more than the limit";

  fakes::FakeServer pages;
  fakes::ScriptedResponse bomb;
  bomb.headers = {{"Content-Type", "text/html"}, {"Content-Encoding", "gzip"}};
  bomb.body = fakes::gzip_repeated("<title>Big</title><p>", 'a', std::size_t{1} << 30);
  pages.add("GET", "/big", bomb);

  fakes::FakeServer server;
  fake::add_title(server, fake::status_answer(500));
  fake::add_inference(
      server, fake::streamed({fake::tool_call_delta(
                                  0, "call-f", "WebFetch",
                                  Json{{"url", pages.url("/big")}, {"max_length", 20}}.dump()),
                              fake::finish_event("tool_calls")}));
  fake::add_inference(server, fake::text_answer({"read"}));

  launch({{"QUENLOW_WEBFETCH_ALLOW_PRIVATE", "1"}},
         {"prlimit", kAddressSpaceLimit, "--", QUENLOW_BINARY, "--headless"});
  sign_in(server.base_url() + "/");
  const std::string chat = call("create_chat", {{"model", "m"}})["ok"]["id"];
  EXPECT_EQ(process_->call("send_message", {{"chatId", chat}, {"content", "read it"}}, 120s),
            (Json{{"ok", nullptr}}))
      << process_->error_output();

  const std::vector<Json> results = process_->payloads("agent:tool_result");
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0]["error"], false);
  EXPECT_EQ(results[0]["result"].get<std::string>(),
            "Title: Big\nURL: " + pages.url("/big") + "\n\n" + std::string(20, 'a') +
                "...\n[content truncated, " + std::to_string((8U << 20) - 21) + " total chars]");
  const std::size_t peak = peak_resident_kib(process_->pid());
  EXPECT_GT(peak, 0U);
  EXPECT_LT(peak, kPeakResidentKib);
  process_->close_input();
  EXPECT_EQ(process_->wait(20s), 0) << process_->error_output();
}

}  // namespace
}  // namespace quenlow::e2e
