// The browser bridge (`quenlow --headless --listen 127.0.0.1:0`) beside 2 000 loopback clients
// that each send their request head one field a second and open a new connection whenever the
// bridge closes theirs, as any local process may without the token: the time an authenticated
// get_setting takes to answer, on a new connection each, over 20 s of it (median and worst), and
// the program's threads meanwhile. Target: every answer within 100 ms.
//   bench_bridge_slow_clients [PROGRAM]
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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

constexpr int kSlowClients = 2000;
constexpr auto kMeasured = 20s;
constexpr double kTargetMs = 100.0;

using quenlow::bench::Bridge;
using quenlow::bench::read_address;

// Sends the request line and Host but not the blank line that ends a head, so the bridge is left
// waiting for more fields. Returns a socket the caller must close, or -1 when the connection
// fails.
int open_slow(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  const std::string line = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  return fd;
}

// The 8 skips "Threads:" itself, and stoi skips the blank after it. Returns -1 when the process
// has no such line to read.
int threads_of(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : QUENLOW_BINARY;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  // Raises the soft limit on open files to the hard one, since 2 000 sockets exceed the common
  // soft limit of 1024. Child processes inherit limits, so this comes before the program is
  // started.
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  std::string root = "/tmp/quenlow_bridge_slow_XXXXXX";
  if (!mkdtemp(root.data())) return 1;
  std::filesystem::create_directories(root + "/data");
  std::filesystem::create_directories(root + "/run");
  std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
  ChildProcess app(program, {"--headless", "--listen", "127.0.0.1:0"},
                   {{"QUENLOW_DATA_DIR", root + "/data"},
                    {"XDG_RUNTIME_DIR", root + "/run"},
                    {"QUENLOW_LOG", "error"}});
  const Bridge bridge = read_address(app);

  // Every client sends one more field a second; a closed one is opened again.
  std::vector<int> slow(kSlowClients, -1);
  std::atomic<bool> running{true};
  // Counts every attempt to open a connection. All slots begin at -1, so the first round opens the
  // 2 000 connections by the same path as later replacements, and they are counted too.
  std::atomic<long> reopened{0};
  // Only this thread touches the descriptors until it is joined. Each round visits every slot:
  // send a field, check for a close, and open a new connection if the slot is empty.
  std::thread clients([&] {
    while (running) {
      const auto round = Clock::now();
      for (int& fd : slow) {
        // A full send buffer (EAGAIN) is no reason to drop the connection; any other error is. The
        // 11 is the length of the field with its line end.
        if (fd >= 0 && ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN) {
          ::close(fd);
          fd = -1;
        }
        if (fd >= 0) {
          pollfd entry{fd, POLLIN, 0};
          char byte = 0;
          // Polls without waiting, so one client cannot hold up the round. A recv of 0 means the
          // bridge closed the connection; a byte of an answer leaves it open until a later round.
          if (::poll(&entry, 1, 0) > 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) {
            ::close(fd);
            fd = -1;
          }
        }
        if (fd < 0) {
          // A failed open leaves -1 in the slot, and the next round tries again.
          fd = open_slow(bridge.port);
          ++reopened;
        }
      }
      // The second runs from the start of the round: after 0.3 s of work the thread sleeps 0.7 s,
      // and after more than a second it goes on at once.
      std::this_thread::sleep_until(round + 1s);
    }
  });
  // Gives the clients time to connect and send some fields before the measuring begins.
  std::this_thread::sleep_for(3s);

  std::vector<double> millis;
  int most_threads = 0;
  const std::string body = R"({"id":1,"cmd":"get_setting","args":{"key":"workspace_dir"}})";
  // The time is checked only before a request, so one begun just before the end is finished and
  // counted. The 100 ms pause limits the run to about 200 answers.
  for (const auto until = Clock::now() + kMeasured; Clock::now() < until;) {
    httplib::Client client("127.0.0.1", bridge.port);
    client.set_read_timeout(60, 0);
    // The client is new on each turn, so the time includes connecting as well as the answer.
    const auto started = Clock::now();
    auto answer = client.Post("/invoke", {{"Authorization", "Bearer " + bridge.token}}, body,
                              "application/json");
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (!answer || answer->status != 200) {
      std::fprintf(stderr, "invoke failed after %.0f ms\n", took);
      running = false;
      // The thread must be joined on this early return too, because destroying a joinable
      // std::thread ends the process through std::terminate.
      clients.join();
      return 1;
    }
    millis.push_back(took);
    // A sample after each answer, so a short rise between two samples does not show.
    most_threads = std::max(most_threads, threads_of(app.pid()));
    std::this_thread::sleep_for(100ms);
  }
  running = false;
  // Once the thread is joined nothing else uses the descriptors, and they can be closed.
  clients.join();
  for (int fd : slow) {
    if (fd >= 0) ::close(fd);
  }
  app.close_input();
  app.wait(30s);
  std::filesystem::remove_all(root);

  std::sort(millis.begin(), millis.end());
  // With an even count this takes the upper of the two middle values: of 200 sorted times, the
  // 101st.
  const double median = millis[millis.size() / 2];
  const double worst = millis.back();
  std::printf("slow clients: %d (reopened %ld times)\n", kSlowClients, reopened.load());
  std::printf("authenticated get_setting: %zu answers, median %.1f ms, worst %.1f ms\n",
              millis.size(), median, worst);
  std::printf("program threads at most: %d\n", most_threads);
  std::printf("target: every answer within %.0f ms: %s\n", kTargetMs,
              worst <= kTargetMs ? "met" : "NOT MET");
  // A worst time above the target gives exit status 1, the same as a failed request.
  return worst <= kTargetMs ? 0 : 1;
}
