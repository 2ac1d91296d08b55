// list_chats and get_messages against the same statements run by the sqlite3 shell on the same
// file (1 000 chats × 200 messages). Prints each side's best time per call and their ratio
// (target: ours ≤ 2× the shell's). `--without-message-index` drops the messages index first.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "db/init/init_db.h"
#include "db/queries.h"
#include "support/json/io.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quenlow::db::Pool;
namespace queries = quenlow::db::queries;

constexpr int kChats = 1000;
constexpr int kMessagesPerChat = 200;
constexpr int kRounds = 7;

constexpr std::string_view kListChatsSql =
    "SELECT id, title, mode, model, agent_id, pinned, archived, group_name, workspace_mode, "
    "team_mode, spec_enabled, goal_enabled, goal_objective, plan_json, plan_status, "
    "context_summary, summary_seq, work_dir, task_id, created_at, updated_at FROM chats ORDER BY "
    "pinned DESC, updated_at DESC;";

std::string get_messages_sql(const std::string& chat_id) {
  return "SELECT id, message_id, chat_id, sub_chat_id, sequence, role, parts, metadata, "
         "searchable_text, created_at, updated_at FROM messages WHERE chat_id = '" +
         chat_id + "' ORDER BY sequence ASC;";
}

void fill(const Pool& pool) {
  const auto lease = pool.acquire();
  quenlow::db::Transaction transaction(*lease);
  for (int c = 0; c < kChats; ++c) {
    const std::string chat_id = "chat-" + std::to_string(c);
    lease
        ->prepare(
            "INSERT INTO chats (id, title, pinned, updated_at, work_dir) VALUES ($1, $2, $3, "
            "datetime('now', $4), '/home/me/project')")
        .bind("$1", chat_id)
        .bind("$2", "对话 " + std::to_string(c))
        .bind("$3", c % 50 == 0)
        .bind("$4", "-" + std::to_string(c) + " minutes")
        .run();
    for (int m = 0; m < kMessagesPerChat; ++m) {
      const std::string text = "第" + std::to_string(m) +
                               "条消息：The quick brown fox jumps over the lazy dog. "
                               "读取文件并总结其内容，然后给出改进建议。";
      queries::insert_message(
          *lease, {.message_id = chat_id + "-m" + std::to_string(m),
                   .chat_id = chat_id,
                   .sequence = m,
                   .role = m % 2 == 0 ? "user" : "assistant",
                   .parts = R"([{"type":"text","text":")" + text + R"("}])",
                   .metadata = R"({"usage":{"prompt_tokens":1234,"completion_tokens":56}})",
                   .searchable_text = text});
    }
  }
  transaction.commit();
}

// Seconds of the fastest of kRounds runs of `body`, divided by `calls`.
double best_per_call(int calls, const std::function<void()>& body) {
  double best = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    body();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best / calls;
}

// Runs the sqlite3 shell on `file` with `script` on standard input and output discarded.
void run_shell(const fs::path& file, const fs::path& script) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, script.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string path = file.string();
  char* argv[] = {const_cast<char*>("sqlite3"), const_cast<char*>("-batch"),
                  const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "cannot start sqlite3\n");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The shell's time per statement: a script with `calls` copies against one without any, so the
// shell's start and the file's opening cancel out.
double shell_per_call(const fs::path& dir, const fs::path& file, const std::string& sql,
                      int calls) {
  const auto empty = dir / "empty.sql";
  const auto full = dir / "full.sql";
  std::ofstream(empty) << "SELECT 1;\n";
  {
    std::ofstream out(full);
    for (int i = 0; i < calls; ++i) out << sql << "\n";
  }
  const double base = best_per_call(1, [&] { run_shell(file, empty); });
  const double total = best_per_call(1, [&] { run_shell(file, full); });
  return std::max(total - base, 0.0) / calls;
}

void report(const char* name, double ours, double shell) {
  std::printf("%-34s ours %9.1f us   sqlite3 %9.1f us   ratio %.2f\n", name, ours * 1e6,
              shell * 1e6, ours / shell);
}

}  // namespace

int main(int argc, char** argv) {
  const bool without_index = argc > 1 && std::string_view(argv[1]) == "--without-message-index";
  char pattern[] = "/tmp/quenlow_bench_db_XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const Pool pool = quenlow::db::init::init_db(dir);
  fill(pool);
  if (without_index) pool.acquire()->execute("DROP INDEX idx_messages_chat_sequence");
  pool.acquire()->execute("PRAGMA wal_checkpoint(TRUNCATE)");
  const fs::path file = dir / "quenlow.db";
  const std::string chat = "chat-" + std::to_string(kChats / 2);

  std::printf("%d chats x %d messages, messages index %s\n", kChats, kMessagesPerChat,
              without_index ? "dropped" : "present");
  constexpr int kListCalls = 20;
  constexpr int kMessageCalls = 200;
  std::size_t sink = 0;
  const double list_ours = best_per_call(kListCalls, [&] {
    for (int i = 0; i < kListCalls; ++i) sink += queries::list_chats(pool).size();
  });
  const double list_json = best_per_call(kListCalls, [&] {
    for (int i = 0; i < kListCalls; ++i)
      sink += quenlow::json::write(queries::list_chats(pool)).size();
  });
  const double list_shell = shell_per_call(dir, file, std::string(kListChatsSql), kListCalls);
  const double messages_ours = best_per_call(kMessageCalls, [&] {
    for (int i = 0; i < kMessageCalls; ++i) sink += queries::get_messages(pool, chat).size();
  });
  const double messages_json = best_per_call(kMessageCalls, [&] {
    for (int i = 0; i < kMessageCalls; ++i) {
      sink += quenlow::json::write(queries::get_messages(pool, chat)).size();
    }
  });
  const double messages_shell = shell_per_call(dir, file, get_messages_sql(chat), kMessageCalls);

  report("list_chats", list_ours, list_shell);
  report("list_chats + JSON", list_json, list_shell);
  report("get_messages (one chat)", messages_ours, messages_shell);
  report("get_messages (one chat) + JSON", messages_json, messages_shell);
  std::fprintf(stderr, "(%zu)\n", sink);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
