// A scripted MCP server for the MCP client's tests: it reads JSON-RPC lines on standard input,
// records every line it receives byte for byte, and answers each request from a script.
//
// Usage: mcp_fake_server SCRIPT.json
//
// The script is a JSON object:
//   "log":     file that every received line is appended to, exactly as it arrived (optional)
//   "methods": method name -> list of steps; the n-th request of that method takes the n-th step,
//              the last step repeats. A step is a list of actions run in order.
//   "startup": actions run before the first line is read (optional)
// A request of a method without steps gets {"jsonrpc":"2.0","id":ID,"result":{}}. Lines without a
// "method" (the client's answers to our requests) and notifications are only recorded.
//
// Actions (texts); "{id}" in a line is replaced by the request's id as JSON:
//   "<line>"          written followed by "\n" (end it with "\r" for a CRLF line)
//   "@noeol:<text>"   written with no line end
//   "@sleep:<ms>"     waits
//   "@hang"           stops reading and never answers
//   "@exit"           ends the process at once (exit code 0)
//   "@exit:<code>"    ends the process at once with that exit code
//   "@big:<n>"        a result line whose content text holds n bytes of "x"
//   "@flood:<n>"      n bytes of "x" and no line end, written in pieces (little memory)
//   "@stderr:<text>"  writes the text to standard error
//   "@errflood:<n>"   n bytes of "e" and a line end on standard error
//   "@pid:<file>"     writes this process's id and group id to <file>
//   "@hex:<hex>"      writes the bytes spelled in hexadecimal (for text that is not UTF-8)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

struct Script {
  std::string log_path;
  std::map<std::string, std::vector<std::vector<std::string>>> methods;
  std::vector<std::string> startup;
};

Script load_script(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  json value = json::parse(text.str());
  Script script;
  script.log_path = value.value("log", "");
  if (value.contains("methods")) {
    for (auto& [method, steps] : value["methods"].items()) {
      script.methods[method] = steps.get<std::vector<std::vector<std::string>>>();
    }
  }
  if (value.contains("startup")) script.startup = value["startup"].get<std::vector<std::string>>();
  return script;
}

void write_out(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

std::string replace_id(std::string line, const std::string& id) {
  for (std::size_t at = line.find("{id}"); at != std::string::npos; at = line.find("{id}", at)) {
    line.replace(at, 4, id);
    at += id.size();
  }
  return line;
}

[[noreturn]] void hang() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void run_action(const std::string& action, const std::string& id) {
  auto starts = [&](const char* prefix) { return action.rfind(prefix, 0) == 0; };
  if (starts("@noeol:")) {
    write_out(replace_id(action.substr(7), id));
  } else if (starts("@sleep:")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(action.substr(7))));
  } else if (action == "@hang") {
    hang();
  } else if (action == "@exit" || starts("@exit:")) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(action == "@exit" ? 0 : std::stoi(action.substr(6)));
  } else if (starts("@big:")) {
    std::string text(std::stoul(action.substr(5)), 'x');
    write_out(R"({"jsonrpc":"2.0","id":)" + id +
              R"(,"result":{"content":[{"type":"text","text":")" + text + "\"}]}}\n");
  } else if (starts("@flood:")) {
    const std::string chunk(64 * 1024, 'x');
    for (std::size_t left = std::stoul(action.substr(7)); left > 0;) {
      std::size_t n = std::min(left, chunk.size());
      if (std::fwrite(chunk.data(), 1, n, stdout) != n) _exit(1);  // the reader went
      left -= n;
    }
    std::fflush(stdout);
  } else if (starts("@stderr:")) {
    std::fputs(action.substr(8).c_str(), stderr);
  } else if (starts("@errflood:")) {
    const std::string chunk(64 * 1024, 'e');
    for (std::size_t left = std::stoul(action.substr(10)); left > 0;) {
      std::size_t n = std::min(left, chunk.size());
      if (std::fwrite(chunk.data(), 1, n, stderr) != n) _exit(1);
      left -= n;
    }
    std::fputs("\n", stderr);
  } else if (starts("@hex:")) {
    std::string bytes;
    for (std::size_t at = 5; at + 1 < action.size(); at += 2) {
      bytes += static_cast<char>(std::stoi(action.substr(at, 2), nullptr, 16));
    }
    write_out(bytes);
  } else if (starts("@pid:")) {
    std::ofstream(action.substr(5)) << getpid() << ' ' << getpgrp() << '\n';
  } else {
    write_out(replace_id(action, id) + "\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: mcp_fake_server SCRIPT.json\n";
    return 2;
  }
  Script script = load_script(argv[1]);
  std::ofstream log;
  if (!script.log_path.empty()) log.open(script.log_path, std::ios::binary | std::ios::app);
  for (const auto& action : script.startup) run_action(action, "null");

  std::map<std::string, std::size_t> calls;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (log.is_open()) {
      log << line << (std::cin.eof() ? "" : "\n");
      log.flush();
    }
    json message = json::parse(line, nullptr, false);
    if (!message.is_object() || !message.contains("method") || !message.contains("id")) continue;
    std::string method = message["method"].is_string() ? message["method"].get<std::string>() : "";
    std::string id = message["id"].dump();
    auto found = script.methods.find(method);
    if (found == script.methods.end() || found->second.empty()) {
      write_out(R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})" + "\n");
      continue;
    }
    std::size_t index = calls[method]++;
    const auto& steps = found->second;
    const auto& step = steps[index < steps.size() ? index : steps.size() - 1];
    for (const auto& action : step) run_action(action, id);
  }
  return 0;
}
