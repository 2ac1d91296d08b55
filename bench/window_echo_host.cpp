// A window host without the back end, for the window benchmarks: serves the
// embedded page and answers every command itself.
//   get_setting {key}          answers {"key": key, "value": null}
//   emit_burst {event, count}  answers null, then a background thread emits `count` events
//                              {"n": i} and one "<event>:done"
//   anything else              "Command {name} not found"
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/gtk/gtk_host.h"
#include "support/log/logger.h"

namespace {

using quenlow::host::Call;

void answer(quenlow::host::gtk::GtkHost& host, std::vector<std::thread>& workers, Call call) {
  const nlohmann::json* args = call.payload.json_value();
  nlohmann::json empty = nlohmann::json::object();
  if (!args || !args->is_object()) args = &empty;
  if (call.command == "get_setting") {
    nlohmann::json reply = {{"key", args->value("key", "")}, {"value", nullptr}};
    call.resolver.resolve(reply.dump());
    return;
  }
  if (call.command == "emit_burst") {
    std::string event = args->value("event", "bench:tick");
    int count = args->value("count", 1);
    call.resolver.resolve("null");
    // Answered from a thread of its own, as the back end's tasks do.
    workers.emplace_back([&host, event, count] {
      for (int i = 0; i < count; ++i) host.emit(event, "{\"n\":" + std::to_string(i) + "}");
      host.emit(event + ":done", "{\"count\":" + std::to_string(count) + "}");
    });
    return;
  }
  call.resolver.reject("Command " + call.command + " not found");
}

}  // namespace

int main(int argc, char** argv) {
  quenlow::log::init({quenlow::log::Output::kStderr, std::nullopt});
  const char* data = std::getenv("QUENLOW_DATA_DIR");
  quenlow::host::gtk::GtkHostOptions options;
  options.data_dir = data ? data : std::filesystem::temp_directory_path() / "quenlow-echo-host";
  options.automation =
      quenlow::host::gtk::automation_requested(std::vector<std::string>(argv, argv + argc));
  quenlow::host::gtk::GtkHost host(std::move(options));
  std::vector<std::thread> workers;
  int status = host.run([] {}, [&](Call call) { answer(host, workers, std::move(call)); });
  for (auto& worker : workers) worker.join();
  return status;
}
