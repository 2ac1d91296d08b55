// Resident memory of the browser bridge (`quenlow --headless --listen 127.0.0.1:0`) after a
// 2 000-message chat is opened 35 times through POST /invoke as the page opens it (one
// get_chat_messages each, on a connection of its own, a few at once as a browser's connections
// are), against its idle memory after one small invoke. Messages of realistic sizes: short
// questions, answers of a few kB, every fifth one a long answer with code.
// Target: at most 60 MB resident after the opens.
//   bench_bridge_memory [PROGRAM]
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bridge_address.h"
#include "child_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using quenlow::e2e::ChildProcess;

constexpr int kMessages = 2000;
constexpr int kOpens = 35;
constexpr int kOpensAtOnce = 5;
constexpr double kTargetMb = 60.0;

long status_kib(int pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

void run_sql(const std::string& db, const std::string& sql) {
  ChildProcess shell("sqlite3", {db}, {});
  shell.send(sql);
  shell.close_input();
  if (shell.wait(300s) != 0) {
    std::fprintf(stderr, "sqlite3 failed: %s\n", shell.error_output().c_str());
    std::exit(1);
  }
}

// Questions of about 300 bytes; answers of about 3 kB, every fifth about 12 kB.
void fill_chat(const std::string& db) {
  run_sql(db,
          "BEGIN;"
          "INSERT INTO chats (id, title, model, agent_id, pinned, work_dir, created_at, "
          "updated_at) VALUES ('chat-big', '长对话', 'deepseek-v4-flash', 'builtin-xiaoq', 0, "
          "'/home/u/project', datetime('now'), datetime('now'));"
          "WITH RECURSIVE m(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM m WHERE k < " +
              std::to_string(kMessages - 1) +
              ") INSERT INTO messages (message_id, chat_id, sequence, role, parts, metadata, "
              "searchable_text) SELECT 'm-' || k, 'chat-big', k, "
              "CASE WHEN k % 2 = 0 THEN 'user' ELSE 'assistant' END, "
              "'[{\"type\":\"text\",\"text\":\"' || CASE WHEN k % 2 = 0 "
              "THEN replace(printf('%.100c', '*'), '*', '问题a') "
              "WHEN k % 10 = 9 THEN replace(printf('%.1500c', '*'), '*', 'int x = 1;\\n') "
              "ELSE replace(printf('%.700c', '*'), '*', '回答b ') END || k || '\"}]', "
              "'{\"model\":\"deepseek-v4-flash\",\"usage\":{\"input\":1200,\"output\":800}}', "
              "'searchable ' || k FROM m;"
              "COMMIT;");
}

using quenlow::bench::Bridge;
using quenlow::bench::read_address;

// One invoke on a new connection; the answer's size.
std::size_t invoke(const Bridge& bridge, const std::string& body) {
  httplib::Client client("127.0.0.1", bridge.port);
  client.set_read_timeout(120, 0);
  auto answer = client.Post("/invoke", {{"Authorization", "Bearer " + bridge.token}}, body,
                            "application/json");
  if (!answer || answer->status != 200 || answer->body.rfind(R"({"id":1,"ok":)", 0) != 0) {
    std::fprintf(stderr, "invoke failed: %s\n",
                 answer ? answer->body.substr(0, 200).c_str() : "no answer");
    std::exit(1);
  }
  return answer->body.size();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : QUENLOW_BINARY;
  std::string root = "/tmp/quenlow_bridge_memory_XXXXXX";
  if (!mkdtemp(root.data())) return 1;
  std::filesystem::create_directories(root + "/data");
  std::filesystem::create_directories(root + "/run");
  std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
  const std::map<std::string, std::string> env = {{"QUENLOW_DATA_DIR", root + "/data"},
                                                  {"XDG_RUNTIME_DIR", root + "/run"},
                                                  {"QUENLOW_LOG", "warn"}};
  // The program makes the schema; the shell fills it.
  {
    ChildProcess app(program, {"--headless"}, env);
    app.send(R"({"id":0,"cmd":"list_chats","args":{}})");
    if (!app.read_line(60s)) return 1;
    app.close_input();
    app.wait(30s);
  }
  fill_chat(root + "/data/quenlow.db");

  {
    ChildProcess app(program, {"--headless", "--listen", "127.0.0.1:0"}, env);
    const Bridge bridge = read_address(app);
    invoke(bridge, R"({"id":1,"cmd":"get_setting","args":{"key":"workspace_dir"}})");
    std::this_thread::sleep_for(1s);
    const long idle_kib = status_kib(app.pid(), "VmRSS:");

    const std::string open = R"({"id":1,"cmd":"get_chat_messages","args":{"id":"chat-big"}})";
    std::atomic<std::size_t> answer_bytes = 0;
    long peak_kib = 0;
    const auto start = Clock::now();
    for (int done = 0; done < kOpens; done += kOpensAtOnce) {
      std::vector<std::thread> opens;
      for (int i = done; i < std::min(kOpens, done + kOpensAtOnce); ++i) {
        opens.emplace_back([&] { answer_bytes = invoke(bridge, open); });
      }
      for (auto& thread : opens) thread.join();
      peak_kib = std::max(peak_kib, status_kib(app.pid(), "VmRSS:"));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(2s);
    const double after_mb = status_kib(app.pid(), "VmRSS:") / 1024.0;
    std::printf(
        "quenlow --headless --listen: %d opens of a %d-message chat (%.1f MB answer) in "
        "%.1f s\n",
        kOpens, kMessages, answer_bytes.load() / 1e6, seconds);
    std::printf(
        "  resident: idle %.1f MB, peak between opens %.1f MB, after %.1f MB (%.2fx idle); "
        "target <= %.0f MB: %s\n",
        idle_kib / 1024.0, peak_kib / 1024.0, after_mb, after_mb * 1024.0 / idle_kib, kTargetMb,
        after_mb <= kTargetMb ? "met" : "missed");
    app.close_input();
    app.wait(30s);
  }
  std::filesystem::remove_all(root);
  return 0;
}
