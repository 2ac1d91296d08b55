// Idle resident memory of the hosts without a window: `quenlow --headless` and
// `quenlow --headless --listen 127.0.0.1:0` (the browser bridge), each on a fresh data folder,
// measured after one answered invoke and a settling pause, with the median of five starts; the
// window libraries each maps (none is expected), the GLib ones (none: GIO is loaded only to show
// a file in the file manager) and the TLS libraries (libcurl's OpenSSL, and GnuTLS, which
// Debian's libcurl brings through librtmp and libldap). Goal: at most 20 MB resident.
//   bench_idle_memory [PROGRAM]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace {

using namespace std::chrono_literals;

constexpr int kStarts = 5;
constexpr double kTargetMb = 20.0;

// A status line's value in KiB ("VmRSS:", "RssAnon:", …); -1 when absent.
long status_kib(int pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

// The libraries mapped into the process whose names begin with one of `prefixes`.
std::set<std::string> libraries(int pid, std::initializer_list<const char*> prefixes) {
  std::set<std::string> found;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    for (const char* prefix : prefixes) {
      if (name.rfind(prefix, 0) == 0) found.insert(name);
    }
  }
  return found;
}

struct Sample {
  long rss_kib = 0;
  long anon_kib = 0;
  std::set<std::string> window_libraries;
  std::set<std::string> glib_libraries;
  std::set<std::string> tls_libraries;
};

Sample measure(const std::string& program, const std::vector<std::string>& args) {
  std::string root = "/tmp/quenlow_idle_XXXXXX";
  if (!mkdtemp(root.data())) std::exit(1);
  std::filesystem::create_directories(root + "/data");
  std::filesystem::create_directories(root + "/run");
  std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
  Sample sample;
  {
    quenlow::e2e::ChildProcess app(
        program, args, {{"QUENLOW_DATA_DIR", root + "/data"}, {"XDG_RUNTIME_DIR", root + "/run"}});
    app.send(R"({"id":1,"cmd":"get_setting","args":{"key":"workspace_dir"}})");
    if (!app.read_line(30s)) {
      std::fprintf(stderr, "no answer from %s: %s\n", program.c_str(), app.error_output().c_str());
      std::exit(1);
    }
    std::this_thread::sleep_for(2s);
    sample = {status_kib(app.pid(), "VmRSS:"), status_kib(app.pid(), "RssAnon:"),
              libraries(app.pid(), {"libgtk", "libgdk-", "libwebkit", "libjavascriptcoregtk"}),
              libraries(app.pid(), {"libglib-", "libgobject-", "libgio-"}),
              libraries(app.pid(), {"libssl", "libgnutls"})};
    app.close_input();
    app.wait(30s);
  }
  std::filesystem::remove_all(root);
  return sample;
}

void report(const std::string& program, const std::string& name,
            const std::vector<std::string>& args) {
  std::vector<Sample> samples;
  for (int i = 0; i < kStarts; ++i) samples.push_back(measure(program, args));
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.rss_kib < b.rss_kib; });
  const Sample& median = samples[samples.size() / 2];
  const double rss_mb = median.rss_kib / 1024.0;
  std::printf("%-32s idle resident %5.1f MB (anonymous %5.1f MB), target <= %.0f MB: %s\n",
              name.c_str(), rss_mb, median.anon_kib / 1024.0, kTargetMb,
              rss_mb <= kTargetMb ? "met" : "missed");
  const auto list = [](const char* what, const std::set<std::string>& found) {
    std::printf("%-32s %s mapped: %zu", "", what, found.size());
    for (const auto& library : found) std::printf(" %s", library.c_str());
    std::printf("\n");
  };
  list("window libraries", median.window_libraries);
  list("GLib libraries", median.glib_libraries);
  list("TLS libraries", median.tls_libraries);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : QUENLOW_BINARY;
  report(program, "quenlow --headless", {"--headless"});
  report(program, "quenlow --headless --listen", {"--headless", "--listen", "127.0.0.1:0"});
  return 0;
}
