// The browser bridge (`quenlow --headless --listen 127.0.0.1:0`) against clients without the
// token that send what the page's routes never read: 100 bodies of 60 MB to POST /, 16 at a time,
// with the program's peak resident memory against its idle memory; then 16 clients dripping a
// body to POST / a byte every two seconds, beside which GET / is asked for 20 times (median and
// worst time to its answer, and how many went unanswered for 10 s). Targets: the peak within 30 MB
// of idle, every GET / answered within 100 ms.
//   bench_bridge_page_bodies [PROGRAM]
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge_address.h"
#include "child_process.h"
#include "median.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using quenlow::e2e::ChildProcess;

constexpr int kBodies = 100;
constexpr int kBodiesAtOnce = 16;
// Decimal megabytes: dividing by 1'000'000 below prints 60. The memory figures divide kB from
// /proc by 1024 instead, so the two units differ slightly.
constexpr std::size_t kBodyBytes = 60'000'000;
constexpr int kDrippers = 16;
constexpr int kPageAsks = 20;
constexpr double kTargetExtraMb = 30.0;
constexpr double kTargetMs = 100.0;
constexpr int kGiveUpSeconds = 10;  // a GET / not answered by then counts as unanswered

// Reads one figure from the process's /proc status. The key must include its colon, because
// everything after it goes to stol, which skips the blanks and stops at the unit: "VmRSS:    5120
// kB" gives 5120. Returns -1 when no line starts with the key, as when the process is gone.
long status_kib(int pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

// Returns a connected blocking socket that the caller must close, or -1 with nothing left open.
int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Only announces the length; sending that many bytes is up to the caller. The head carries no
// Authorization field.
std::string post_head(int port, std::size_t length) {
  return "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Sends one body as fast as the bridge takes it, until the bridge answers or closes.
void send_body(int port, const std::string& chunk) {
  const int fd = connect_to(port);
  if (fd < 0) return;
  const std::string head = post_head(port, kBodyBytes);
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  // When each send takes a full chunk, 60 000 000 bytes make 57 chunks of 1 048 576 and a last one
  // of 231 168. A partial send only advances the count, and the next starts at the chunk's
  // beginning again, which is fine because all its bytes are equal.
  for (std::size_t sent = 0; sent < kBodyBytes;) {
    // Watching for input as well as for room to write is what lets an early answer end the
    // sending. A bridge that does neither for 60 s ends it too.
    pollfd entry{fd, POLLIN | POLLOUT, 0};
    if (::poll(&entry, 1, 60'000) <= 0 || (entry.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      break;  // answered (or closed): the rest is not read
    }
    // Without MSG_DONTWAIT a send of 1 MiB would block until the socket took all of it, and an
    // answer arriving meanwhile would go unseen. MSG_NOSIGNAL turns a closed connection into an
    // error instead of a SIGPIPE that would end the benchmark.
    const ssize_t got = ::send(fd, chunk.data(), std::min(chunk.size(), kBodyBytes - sent),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
    // EAGAIN means the socket had no room after all: the count stays and poll waits again.
    if (got < 0 && errno != EAGAIN) break;
    if (got > 0) sent += static_cast<std::size_t>(got);
  }
  char answer[4096];
  ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : QUENLOW_BINARY;
  std::string root = "/tmp/quenlow_bridge_bodies_XXXXXX";
  // mkdtemp writes the unique name over the X's in place, so root names the new directory from
  // here on.
  if (!mkdtemp(root.data())) return 1;
  std::filesystem::create_directories(root + "/data");
  std::filesystem::create_directories(root + "/run");
  std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
  ChildProcess app(program, {"--headless", "--listen", "127.0.0.1:0"},
                   {{"QUENLOW_DATA_DIR", root + "/data"},
                    {"XDG_RUNTIME_DIR", root + "/run"},
                    {"QUENLOW_LOG", "error"}});
  const quenlow::bench::Bridge bridge = quenlow::bench::read_address(app);
  {
    // Idle memory is read after one answered GET /, so whatever the first request loads counts as
    // idle and not as growth.
    httplib::Client client("127.0.0.1", bridge.port);
    if (!client.Get("/")) return 1;
  }
  std::this_thread::sleep_for(1s);
  const long idle_kib = status_kib(app.pid(), "VmRSS:");

  const std::string chunk(1 << 20, 'b');
  const auto sending = Clock::now();
  // Shared by the senders as a ticket counter: next++ yields the old value, so tickets 0 to 99
  // each go to one sender, and a sender drawing 100 or more stops. A ticket is used up even if its
  // connection fails.
  std::atomic<int> next{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < kBodiesAtOnce; ++i) {
    senders.emplace_back([&] {
      while (next++ < kBodies) send_body(bridge.port, chunk);
    });
  }
  for (auto& sender : senders) sender.join();
  const double send_seconds = std::chrono::duration<double>(Clock::now() - sending).count();
  // VmHWM is the kernel's high-water mark of resident memory, so it keeps peaks that a reading of
  // VmRSS now would miss. It is read before the drippers start, so they have no part in it.
  const double peak_mb = status_kib(app.pid(), "VmHWM:") / 1024.0;
  const double idle_mb = idle_kib / 1024.0;
  std::printf("%d bodies of %zu MB to POST /, %d at a time: %.1f s\n", kBodies,
              kBodyBytes / 1'000'000, kBodiesAtOnce, send_seconds);
  std::printf("resident memory: idle %.1f MB, peak %.1f MB (%.2f times idle)\n", idle_mb, peak_mb,
              peak_mb / idle_mb);
  std::fflush(stdout);

  std::vector<int> drippers;
  for (int i = 0; i < kDrippers; ++i) {
    const int fd = connect_to(bridge.port);
    // Promises 1000 bytes and sends one. At a byte every two seconds the rest would take over half
    // an hour, far longer than the 20 requests below, so the bodies stay unfinished throughout.
    const std::string head = post_head(bridge.port, 1000) + "b";
    if (fd >= 0) ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    drippers.push_back(fd);
  }
  std::atomic<bool> dripping{true};
  // Reads the descriptors without a lock, so the list must be complete before this thread starts
  // and stay untouched until it is joined. A slot of -1 just makes its send fail.
  std::thread drip([&] {
    while (dripping) {
      for (int fd : drippers) ::send(fd, "b", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      // The two seconds are slept in 20 steps, so clearing the flag ends the thread within about
      // 100 ms.
      for (int i = 0; i < 20 && dripping; ++i) std::this_thread::sleep_for(100ms);
    }
  });
  std::vector<double> millis;
  int unanswered = 0;
  for (int i = 0; i < kPageAsks; ++i) {
    httplib::Client client("127.0.0.1", bridge.port);
    client.set_read_timeout(kGiveUpSeconds, 0);
    const auto started = Clock::now();
    auto page = client.Get("/");
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    // Failed requests are timed too, so one that runs into the time limit also shows in the worst
    // time.
    millis.push_back(took);
    if (!page || page->status != 200) ++unanswered;
    std::this_thread::sleep_for(100ms);
  }
  dripping = false;
  // Joining comes before closing; otherwise the thread could still write to a closed descriptor,
  // or to a new one that got the same number.
  drip.join();
  for (int fd : drippers) {
    if (fd >= 0) ::close(fd);
  }
  app.close_input();
  app.wait(30s);
  std::filesystem::remove_all(root);

  const double worst = *std::max_element(millis.begin(), millis.end());
  std::printf(
      "GET / beside %d dripping bodies: median %.1f ms, worst %.1f ms, %d of %d "
      "unanswered within %d s\n",
      kDrippers, quenlow::bench::median(millis), worst, unanswered, kPageAsks, kGiveUpSeconds);
  // All three conditions must hold: idle 12 MB and peak 40 MB pass the first, as 28 is within 30.
  // The result also sets the exit status, so a script can tell a miss.
  const bool met = peak_mb - idle_mb <= kTargetExtraMb && worst <= kTargetMs && unanswered == 0;
  std::printf("target: peak within %.0f MB of idle, every GET / within %.0f ms: %s\n",
              kTargetExtraMb, kTargetMs, met ? "met" : "NOT MET");
  return met ? 0 : 1;
}
