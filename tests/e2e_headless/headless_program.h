// The real program with --headless as a child process, and the one way the headless tests talk
// to it: invoke lines written, answers found by their id, events read back.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "support/wait_limit.h"

namespace quenlow::e2e {

class HeadlessProgram : public ChildProcess {
 public:
  using Json = nlohmann::json;

  // Starts `command` (the program with --headless, or a launcher such as prlimit before it) on
  // the data folder `data` and the runtime folder `runtime`, with `env` over them.
  HeadlessProgram(const std::filesystem::path& data, const std::filesystem::path& runtime,
                  const std::map<std::string, std::string>& env = {},
                  const std::vector<std::string>& command = {QUENLOW_BINARY, "--headless"});

  // Writes one raw line (ChildProcess::send).
  using ChildProcess::send;
  // Writes the invoke `id`; ids may repeat, each answer is looked for after its own invoke.
  void send(int id, const std::string& cmd, const Json& args = Json::object());
  // The answer to the last invoke `id`, {"ok": …} or {"err": …}, whether read already or within
  // `timeout`; {"err": "<no answer>"} when none came.
  Json answer(int id, std::chrono::milliseconds timeout = kWaitLimit);
  // send(), then answer().
  Json call(int id, const std::string& cmd, const Json& args = Json::object(),
            std::chrono::milliseconds timeout = kWaitLimit);
  // call() with the next id above every id sent so far.
  Json call(const std::string& cmd, const Json& args = Json::object(),
            std::chrono::milliseconds timeout = kWaitLimit);
  // Signs in as "u" against the account server at `base_url`; the call's answer.
  Json sign_in(const std::string& base_url);
  // Every event line read so far, whole ({"event": …, "payload": …}), in order.
  std::vector<Json> events() const;
  // The payloads of the events named `event` read so far, in order.
  std::vector<Json> payloads(const std::string& event) const;

 private:
  std::map<int, std::size_t> sent_at_;  // each id's count of lines read when it was last sent
  int last_id_ = 0;
};

}  // namespace quenlow::e2e
