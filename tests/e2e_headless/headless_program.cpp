/*
 * Turns invokes into JSON lines on the child's standard input and finds their answers again by id.
 * send() notes how many lines had been read when an id was sent; answer() searches the lines from
 * that mark on and then reads further until the deadline, so an id must be sent before its answer
 * is asked for. events() and payloads() read nothing themselves: they filter the lines that
 * answer() or another read has already taken in.
 */
#include "headless_program.h"

#include <algorithm>

namespace quenlow::e2e {

// `command` must not be empty: its first entry is the program to start, the rest are its
// arguments.
HeadlessProgram::HeadlessProgram(const std::filesystem::path& data,
                                 const std::filesystem::path& runtime,
                                 const std::map<std::string, std::string>& env,
                                 const std::vector<std::string>& command)
    : ChildProcess(command.front(), std::vector<std::string>(command.begin() + 1, command.end()),
                   [&] {
                     std::map<std::string, std::string> all{{"QUENLOW_DATA_DIR", data.native()},
                                                            {"XDG_RUNTIME_DIR", runtime.native()},
                                                            {"QUENLOW_LOG", ""}};
                     // Assigned after the defaults, so an entry of `env` with the same name
                     // replaces the default.
                     for (const auto& [key, value] : env) all[key] = value;
                     return all;
                   }()) {}

void HeadlessProgram::send(int id, const std::string& cmd, const Json& args) {
  // Marked before the line is written, so a repeated id skips the answers already read for its
  // earlier invokes.
  sent_at_[id] = lines().size();
  last_id_ = std::max(last_id_, id);
  ChildProcess::send(Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
}

HeadlessProgram::Json HeadlessProgram::answer(int id, std::chrono::milliseconds timeout) {
  // The comma ends the number: the head for id 1 does not match a line that begins with id 12.
  const std::string head = R"({"id":)" + std::to_string(id) + ",";
  const auto is_answer = [&](const std::string& line) { return line.starts_with(head); };
  const auto found = [&](const std::string& line) {
    Json answer = Json::parse(line);
    answer.erase("id");
    return answer;
  };
  const auto from = lines().begin() + static_cast<std::ptrdiff_t>(sent_at_[id]);
  if (const auto read = std::find_if(from, lines().end(), is_answer); read != lines().end()) {
    return found(*read);
  }
  // One deadline covers the whole search, so a stream of events or other answers does not prolong
  // the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const std::optional<std::string> line = read_line(std::max(left, std::chrono::milliseconds(0)));
    if (!line) return Json{{"err", "<no answer>"}};
    if (is_answer(*line)) return found(*line);
  }
}

HeadlessProgram::Json HeadlessProgram::call(int id, const std::string& cmd, const Json& args,
                                            std::chrono::milliseconds timeout) {
  send(id, cmd, args);
  return answer(id, timeout);
}

HeadlessProgram::Json HeadlessProgram::call(const std::string& cmd, const Json& args,
                                            std::chrono::milliseconds timeout) {
  return call(last_id_ + 1, cmd, args, timeout);
}

HeadlessProgram::Json HeadlessProgram::sign_in(const std::string& base_url) {
  return call(
      "set_server_auth",
      {{"baseUrl", base_url}, {"token", "tok"}, {"refreshToken", "ref"}, {"username", "u"}});
}

std::vector<HeadlessProgram::Json> HeadlessProgram::events() const {
  std::vector<Json> found;
  for (const std::string& line : lines()) {
    // Answers begin with their id, so the prefix sorts them out and only event lines are parsed.
    if (line.starts_with(R"({"event":)")) found.push_back(Json::parse(line));
  }
  return found;
}

std::vector<HeadlessProgram::Json> HeadlessProgram::payloads(const std::string& event) const {
  std::vector<Json> found;
  for (const Json& message : events()) {
    if (message["event"] == event) found.push_back(message["payload"]);
  }
  return found;
}

}  // namespace quenlow::e2e
