#include "host/headless/scripted_dialogs.h"

#include <cerrno>
#include <cstdlib>

#include "host/host.h"
#include "support/file/error_text.h"
#include "support/file/read_file.h"
#include "support/json/json.h"

namespace quenlow::host::headless {

namespace {

// A script is a few paths; anything far larger is not one.
constexpr std::size_t kMaxScriptBytes = 1 << 20;

[[noreturn]] void fail(const std::filesystem::path& script, const std::string& reason) {
  throw HostError("scripted dialog answer " + script.string() + ": " + reason);
}

}  // namespace

std::filesystem::path dialog_script_path() {
  const char* named = std::getenv("QUENLOW_DIALOG_ANSWERS");
  return named && *named ? std::filesystem::path(named) : std::filesystem::path();
}

std::vector<std::string> scripted_dialog_answer(const std::filesystem::path& script) {
  if (script.empty()) return {};
  file::FileRead read = file::read_file(script, {}, kMaxScriptBytes + 1);
  if (read.error == ENOENT) return {};
  if (!read) fail(script, file::system_error_text(read.error));
  if (read.bytes.size() > kMaxScriptBytes) fail(script, "larger than 1 MiB");
  json::Value answer;
  try {
    answer = json::parse(read.bytes);
  } catch (const json::Error& error) {
    fail(script, error.what());
  }
  if (answer.is_null()) return {};
  if (answer.is_string()) return {answer.get<std::string>()};
  std::vector<std::string> paths;
  if (answer.is_array()) {
    for (const json::Value& path : answer) {
      if (!path.is_string()) fail(script, "not a path, a list of paths or null");
      paths.push_back(path.get<std::string>());
    }
    return paths;
  }
  fail(script, "not a path, a list of paths or null");
}

}  // namespace quenlow::host::headless
