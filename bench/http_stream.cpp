// CPU time of the HTTP client reading a 100 000-event SSE body from the loopback fake, against
// `curl -N` writing the same body to /dev/null. Prints the ratio (target: at most 1.5).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fakes/fake_server.h"
#include "support/http/client.h"

namespace {

// The byte count of the body is compared between both readers, so this number only sets how long
// each round runs.
constexpr int kEvents = 100'000;
constexpr int kRounds = 3;

// Adds user and system time, so kernel work for socket reads counts too; 1 s 250 000 µs user plus
// 0 s 500 000 µs system gives 1750 ms.
double cpu_ms(const rusage& usage) {
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Times are in milliseconds. A run that failed keeps bytes at 0, which main refuses to compare.
struct Run {
  double cpu = 0;
  double wall = 0;
  size_t bytes = 0;
};

Run run_client(const std::string& url) {
  rusage before{};
  rusage after{};
  const auto started = std::chrono::steady_clock::now();
  // RUSAGE_THREAD covers the calling thread alone, so CPU time spent by other threads of this
  // process stays out of the client's figure.
  getrusage(RUSAGE_THREAD, &before);
  Run run;
  quenlow::http::ResponseStream stream =
      quenlow::http::Client().open(quenlow::http::Request::get(url));
  while (auto chunk = stream.read_chunk()) run.bytes += chunk->size();
  getrusage(RUSAGE_THREAD, &after);
  run.cpu = cpu_ms(after) - cpu_ms(before);
  run.wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return run;
}

// Measures curl from outside: its CPU time comes from wait4 and so includes process start-up,
// while the pipe carries only the size that -w prints, the body going to /dev/null.
Run run_curl(const std::string& url) {
  int out[2];
  if (pipe(out) != 0) return {};
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execlp("curl", "curl", "-N", "-s", "-o", "/dev/null", "-w", "%{size_download}", url.c_str(),
           nullptr);
    // Reached only when execlp fails; _exit leaves without flushing stdio buffers copied from the
    // parent.
    _exit(127);
  }
  // The parent must drop its write end, or the read loop below would never see end of file.
  close(out[1]);
  std::string printed;
  char buffer[64];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, n);
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Run run;
  run.wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  run.cpu = cpu_ms(usage);
  // std::stoul throws on empty text, so the output is parsed only after a clean exit.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) run.bytes = std::stoul(printed);
  return run;
}

// Picks the run with the least CPU time, not wall time; runs must not be empty, since the result
// of min_element is dereferenced.
Run best(std::vector<Run> runs) {
  return *std::min_element(runs.begin(), runs.end(),
                           [](const Run& a, const Run& b) { return a.cpu < b.cpu; });
}

}  // namespace

int main() {
  std::vector<std::string> payloads;
  payloads.reserve(kEvents);
  for (int index = 0; index < kEvents; ++index) {
    payloads.push_back(R"({"choices":[{"index":0,"delta":{"content":"token )" +
                       std::to_string(index) + R"("}}]})");
  }
  quenlow::fakes::FakeServer server;
  server.add("GET", "/stream", quenlow::fakes::ScriptedResponse::sse(payloads));
  const std::string url = server.url("/stream");

  std::vector<Run> client_runs;
  std::vector<Run> curl_runs;
  for (int round = 0; round < kRounds; ++round) {
    client_runs.push_back(run_client(url));
    curl_runs.push_back(run_curl(url));
  }
  const Run client = best(client_runs);
  const Run curl = best(curl_runs);
  // Two empty bodies would compare equal, hence the separate test for zero.
  if (client.bytes == 0 || client.bytes != curl.bytes) {
    std::printf("body sizes differ: client %zu bytes, curl %zu bytes\n", client.bytes, curl.bytes);
    return 1;
  }
  std::printf("body: %d events, %zu bytes (best of %d rounds)\n", kEvents, client.bytes, kRounds);
  std::printf("client:  cpu %8.1f ms  wall %8.1f ms\n", client.cpu, client.wall);
  std::printf("curl -N: cpu %8.1f ms  wall %8.1f ms\n", curl.cpu, curl.wall);
  // The floor of 0.001 ms keeps the division defined if curl's time reads as zero. A ratio over
  // the target changes the printed word, not the exit status.
  const double ratio = client.cpu / std::max(curl.cpu, 0.001);
  std::printf("cpu ratio client/curl: %.2f (target <= 1.50) %s\n", ratio,
              ratio <= 1.5 ? "ok" : "OVER TARGET");
  return 0;
}
