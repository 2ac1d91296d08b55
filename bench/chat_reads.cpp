// The chat list and a chat's messages through --headless against the sqlite3 shell running the
// same statements on the same database file: 1 000 chats × 200 messages; 200 list_chats and
// 1 000 get_chat_messages (each chat once), one request at a time, each answer read whole, in
// rounds that the two sides take in turn, A B A B; the median of the pairs' ratios. The shell
// writes JSON (.mode json), so both sides turn the rows into JSON text.
// Goals: list_chats at most 1.2x, get_chat_messages at most 2x.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "median.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using quenlow::e2e::ChildProcess;

// With 200 messages each, this makes 200 000 message rows. It is also the number of message
// requests, one for each chat.
constexpr int kChats = 1000;
constexpr int kMessagesPerChat = 200;
constexpr int kListRequests = 200;
// The shell does not mark where a result ends, so each statement is followed by a SELECT of this
// text. It must not occur in the chats or messages, or reading would stop early and the leftover
// lines would be taken for the next answer.
constexpr const char* kEnd = "END-OF-ANSWER";

// The figures of one round on one side. The percentiles are over single requests, the total over
// the whole round.
struct Timing {
  double total_ms = 0;
  double p50_ms = 0;
  double p99_ms = 0;
  std::size_t bytes = 0;
};

// Sorts its own copy, so the caller's order stays. The index is rounded down with no
// interpolation: for 20 values, 0.99 * 19 = 18.81 picks index 18, the second largest. The list
// must not be empty, since size() - 1 would wrap around.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Sends each request and reads lines until the one that ends its answer.
template <class IsEnd>
Timing time_requests(ChildProcess& child, const std::vector<std::string>& requests, IsEnd is_end) {
  std::vector<double> latencies;
  Timing timing;
  const auto start = Clock::now();
  for (const std::string& request : requests) {
    // The next request is sent only after the last line of this answer, so every line read belongs
    // to this request and its time includes reading the whole answer.
    const auto sent = Clock::now();
    child.send(request);
    for (;;) {
      // The 60 s apply to each line, not to the whole answer. A missing line ends the benchmark,
      // since a round with a gap could not be compared.
      const auto line = child.read_line(60s);
      if (!line) {
        std::fprintf(stderr, "answer missing for %s\n", request.substr(0, 80).c_str());
        std::exit(1);
      }
      // The extra 1 counts the newline. Lines before the end of the answer, and the end line
      // itself, are all included.
      timing.bytes += line->size() + 1;
      if (is_end(*line)) break;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
  }
  timing.total_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  timing.p50_ms = percentile(latencies, 0.5);
  timing.p99_ms = percentile(latencies, 0.99);
  return timing;
}

using quenlow::bench::median;

// Entry i of both lists must be the same round, and the lists equally long. Dividing pair by pair
// keeps a slow spell that hits both sides out of the result: 30 ms against 20 and 60 against 40
// are both 1.5x. The times shown are medians of the rounds, while the bytes are summed over all of
// them. The goal is only printed.
void report(const char* name, const std::vector<Timing>& ours, const std::vector<Timing>& shell,
            double goal) {
  std::vector<double> ratios, ours_ms, shell_ms, ours_p99, shell_p99;
  std::size_t ours_bytes = 0, shell_bytes = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    ratios.push_back(ours[i].total_ms / shell[i].total_ms);
    ours_ms.push_back(ours[i].total_ms);
    shell_ms.push_back(shell[i].total_ms);
    ours_p99.push_back(ours[i].p99_ms);
    shell_p99.push_back(shell[i].p99_ms);
    ours_bytes += ours[i].bytes;
    shell_bytes += shell[i].bytes;
  }
  std::printf("%s, %zu pairs A B\n", name, ours.size());
  std::printf("  quenlow --headless: %8.1f ms a round, p99 %6.2f ms, %6.1f MB out in all\n",
              median(ours_ms), median(ours_p99), ours_bytes / 1e6);
  std::printf("  sqlite3 shell:      %8.1f ms a round, p99 %6.2f ms, %6.1f MB out in all\n",
              median(shell_ms), median(shell_p99), shell_bytes / 1e6);
  std::printf("  ratio of the pairs' times: median %.2fx (goal <= %.1fx)\n", median(ratios), goal);
}

// Pads to four digits, so 7 gives chat-0007. This must match the printf in the SQL that fills the
// database, or the requests would find no messages.
std::string chat_id(int index) {
  char id[40];
  std::snprintf(id, sizeof id, "chat-%04d", index);
  return id;
}

// Runs SQL through the shell and waits for it to end.
void run_sql(const std::string& db, const std::string& sql) {
  ChildProcess shell("sqlite3", {db}, {});
  shell.send(sql);
  // The end of input is what makes the shell finish and exit, so that wait can return its status.
  shell.close_input();
  if (shell.wait(300s) != 0) {
    std::fprintf(stderr, "sqlite3 failed: %s\n", shell.error_output().c_str());
    std::exit(1);
  }
}

}  // namespace

// Usage: bench_chat_reads [program]; the program defaults to the one built beside it.
int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : QUENLOW_BINARY;
  std::string root = "/tmp/quenlow_chat_bench_XXXXXX";
  if (!mkdtemp(root.data())) return 1;
  std::filesystem::create_directories(root + "/data");
  std::filesystem::create_directories(root + "/run");
  const std::map<std::string, std::string> env = {{"QUENLOW_DATA_DIR", root + "/data"},
                                                  {"XDG_RUNTIME_DIR", root + "/run"},
                                                  {"QUENLOW_LOG", "warn"}};
  // The file the program keeps in its data directory. The shell opens the same one, so both sides
  // read the same rows.
  const std::string db = root + "/data/quenlow.db";

  // The program makes the schema; the shell fills it.
  {
    ChildProcess app(program, {"--headless"}, env);
    app.send(R"({"id":0,"cmd":"list_chats","args":{}})");
    // An answer to list_chats shows that the program has its tables, so the inserts below can rely
    // on them. The program is then given time to end before the shell writes to the file.
    if (!app.read_line(60s)) return 1;
    app.close_input();
    app.wait(30s);
  }
  const auto fill_start = Clock::now();
  // Both counters start at 0, hence the - 1 in their limits. Message k goes to chat k / 200 at
  // sequence k % 200: 419 becomes number 19 of chat-0002, from the assistant because it is odd.
  // Every fiftieth chat is pinned, and update times lie a minute apart, so the list has a definite
  // order. The text repeats a four-byte pair 200 times, about 800 bytes, and ends in k, which
  // makes each message different.
  run_sql(db,
          "BEGIN;"
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(kChats - 1) +
              ") INSERT INTO chats (id, title, model, agent_id, pinned, work_dir, created_at, "
              "updated_at) SELECT printf('chat-%04d', i), '对话 ' || i, 'deepseek-v4-flash', "
              "'builtin-xiaoq', i % 50 = 0, '/home/u/project', datetime('2026-01-01', '+' || i "
              "|| ' minutes'), datetime('2026-01-01', '+' || i || ' minutes') FROM n;"
              "WITH RECURSIVE m(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM m WHERE k < " +
              std::to_string(kChats * kMessagesPerChat - 1) +
              ") INSERT INTO messages (message_id, chat_id, sequence, role, parts, metadata, "
              "searchable_text) SELECT 'm-' || k, printf('chat-%04d', k / " +
              std::to_string(kMessagesPerChat) + "), k % " + std::to_string(kMessagesPerChat) +
              ", CASE WHEN k % 2 = 0 THEN 'user' ELSE 'assistant' END, "
              "'[{\"type\":\"text\",\"text\":\"' || replace(printf('%.200c', '*'), '*', '字a') || "
              "k || '\"}]', '{}', 'searchable ' || k FROM m;"
              "COMMIT;");
  std::printf("filled %d chats x %d messages in %.1f s\n", kChats, kMessagesPerChat,
              std::chrono::duration<double>(Clock::now() - fill_start).count());

  // The same index in an invokes list and its selects list asks for the same data, which is what
  // makes the rounds comparable.
  std::vector<std::string> list_invokes, list_selects, message_invokes, message_selects;
  const std::string chat_columns =
      "id, title, mode, model, agent_id, pinned, archived, group_name, workspace_mode, "
      "team_mode, spec_enabled, goal_enabled, goal_objective, plan_json, plan_status, "
      "context_summary, summary_seq, work_dir, task_id, created_at, updated_at";
  // In JSON mode this one-row result comes out as a single line. That matters because reading
  // stops at the first line with the marker, and a second one would spill into the next answer.
  const std::string end_select = std::string("SELECT '") + kEnd + "';";
  for (int i = 1; i <= kListRequests; ++i) {
    list_invokes.push_back(R"({"id":)" + std::to_string(i) + R"(,"cmd":"list_chats","args":{}})");
    list_selects.push_back("SELECT " + chat_columns +
                           " FROM chats ORDER BY pinned DESC, updated_at DESC;" + end_select);
  }
  for (int i = 0; i < kChats; ++i) {
    // 7919 has no factor in common with 1000, so the products modulo 1000 run through every chat
    // exactly once: 0, 919, 838, 757 and so on. Another number of chats must also share no factor
    // with it.
    const int chat = (i * 7919) % kChats;  // every chat once, not in storage order
    message_invokes.push_back(R"({"id":)" + std::to_string(i + 1) +
                              R"(,"cmd":"get_chat_messages","args":{"id":")" + chat_id(chat) +
                              R"("}})");
    message_selects.push_back(
        "SELECT id, message_id, chat_id, sub_chat_id, sequence, role, parts, metadata, "
        "searchable_text, created_at, updated_at FROM messages WHERE chat_id = '" +
        chat_id(chat) + "' ORDER BY sequence ASC;" + end_select);
  }
  // Lines that do not begin like an answer are read past, though their bytes are still counted.
  const auto app_answer = [](const std::string& line) { return line.rfind(R"({"id":)", 0) == 0; };
  // Searches the whole line, because JSON mode wraps the marker in brackets and quotes.
  const auto shell_answer = [](const std::string& line) {
    return line.find(kEnd) != std::string::npos;
  };

  // Both sides stay up and take turns, round by round, so the machine's load weighs on both
  // alike.
  constexpr int kRounds = 10;
  // Cuts out one round's share: 20 of the 200 list requests or 100 of the 1 000 message requests,
  // so list round 3 holds entries 60 to 79. The division drops any remainder, so the request
  // counts should stay multiples of kRounds.
  const auto round_of = [](const std::vector<std::string>& all, int round) {
    const std::size_t size = all.size() / kRounds;
    return std::vector<std::string>(all.begin() + round * size, all.begin() + (round + 1) * size);
  };
  std::vector<Timing> ours_list, ours_messages, shell_list, shell_messages;
  {
    ChildProcess app(program, {"--headless"}, env);
    ChildProcess shell("sqlite3", {db}, {});
    // Holds for the rest of the session, so it is sent once, before any timed statement.
    shell.send(".mode json");
    for (int round = 0; round < kRounds; ++round) {
      ours_list.push_back(time_requests(app, round_of(list_invokes, round), app_answer));
      shell_list.push_back(time_requests(shell, round_of(list_selects, round), shell_answer));
    }
    // Starts after all list rounds, in the same two processes, so neither side's start-up falls
    // into the message times.
    for (int round = 0; round < kRounds; ++round) {
      ours_messages.push_back(time_requests(app, round_of(message_invokes, round), app_answer));
      shell_messages.push_back(
          time_requests(shell, round_of(message_selects, round), shell_answer));
    }
    app.close_input();
    app.wait(30s);
    // Both processes are told to end and waited for before the directory with their database is
    // removed.
    shell.close_input();
    shell.wait(30s);
  }
  // The counts in these labels are plain text and must be changed along with the constants.
  report("list_chats, 200 requests of 1 000 chats", ours_list, shell_list, 1.2);
  report("get_chat_messages, 1 000 requests of 200 messages", ours_messages, shell_messages, 2.0);
  std::filesystem::remove_all(root);
  // The exit status is 0 even when a ratio is above its goal; only the printed report shows that.
  return 0;
}
