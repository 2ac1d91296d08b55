// `yes | head -c N` (200 MiB unless a size in MiB is given) through the streamed command run and
// through a terminal session, their events through the application handle and the headless
// host's line writer into a pipe another process drains, as the program sends them: events per
// second, the back end's CPU per MB (this process, every thread: reading, cutting lines or
// chunks, Base64, each event's JSON and its line), and the growth of the peak memory. The
// streamed run, on lines of 80 bytes, is paired with `cat` of the same output into a pipe (its
// CPU against cat's; goal at most 3x) and the terminal without a page with a plain pseudo-terminal
// reader of the same output (a shell on a pty, read in 8 KiB reads until its end; its throughput
// against that reader's, goal at least 0.8x), each in pairs A B A B. Then the streamed run at its
// default pacing, and a terminal whose page takes 2 ms per event through a queue the host counts:
// the reader waits while the page is behind, so the queue and the memory stay flat. Each
// measurement runs in a forked child.
//   bench_terminal_output [MiB]
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "host/headless/headless_host.h"
#include "services/executor/command_run.h"
#include "services/pty/pty_sessions.h"
#include "support/process/run.h"
#include "support/runtime/task_group.h"
#include "support/runtime/task_pool.h"
#include "support/text/base64.h"

namespace {

namespace executor = quenlow::services::executor;
namespace pty = quenlow::services::pty;
namespace process = quenlow::process;
namespace runtime = quenlow::runtime;
using Clock = std::chrono::steady_clock;

struct Report {
  double wall_ms = 0;
  double self_cpu_ms = 0;
  double child_cpu_ms = 0;
  long peak_growth_kb = 0;
  std::uint64_t events = 0;
  std::uint64_t bytes = 0;        // output bytes the events carried
  std::uint64_t most_queued = 0;  // events a slow page held at once
};

double cpu_ms(const rusage& usage) {
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

long vm_hwm_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Measures `work` (which fills events and bytes) with CPU and peak around it.
template <class Work>
Report measure(Work&& work) {
  std::ofstream("/proc/self/clear_refs") << "5";
  long peak_before = vm_hwm_kb();
  rusage self_before{}, children_before{};
  ::getrusage(RUSAGE_SELF, &self_before);
  ::getrusage(RUSAGE_CHILDREN, &children_before);
  auto start = Clock::now();
  Report report;
  work(report);
  report.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  rusage self_after{}, children_after{};
  ::getrusage(RUSAGE_SELF, &self_after);
  ::getrusage(RUSAGE_CHILDREN, &children_after);
  report.self_cpu_ms = cpu_ms(self_after) - cpu_ms(self_before);
  report.child_cpu_ms = cpu_ms(children_after) - cpu_ms(children_before);
  report.peak_growth_kb = vm_hwm_kb() - peak_before;
  return report;
}

template <class Body>
Report in_child(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    Report report = body();
    if (::write(fds[1], &report, sizeof report) != sizeof report) ::_exit(3);
    ::_exit(0);
  }
  ::close(fds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Report report;
  if (::read(fds[0], &report, sizeof report) != sizeof report || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "measurement failed\n");
    std::exit(1);
  }
  ::close(fds[0]);
  return report;
}

std::string producer(std::uint64_t bytes) {
  return "yes | head -c " + std::to_string(bytes);
}

// The same number of bytes in lines of 80 (a build's or a test's log rather than `yes`).
std::string line_producer(std::uint64_t bytes) {
  return "yes " + std::string(79, 'x') + " | head -c " + std::to_string(bytes);
}

// The children's CPU of a shell line whose output goes to /dev/null.
double shell_cpu_ms(const std::string& line) {
  return in_child([&] {
           return measure([&](Report&) {
             process::Command command;
             command.program = "/bin/sh";
             command.args = {"-c", line};
             command.stdout_mode = process::Stdio::null();
             process::run_captured(command);
           });
         })
      .child_cpu_ms;
}

// The events' way out of the program: the application handle over the headless host, whose line
// writer writes them into a pipe that another process drains.
class HeadlessOutput {
 public:
  HeadlessOutput() {
    int fds[2];
    if (::pipe(fds) != 0) std::exit(1);
    drain_ = ::fork();
    if (drain_ == 0) {
      ::close(fds[1]);
      std::string buffer(1 << 16, '\0');
      while (::read(fds[0], buffer.data(), buffer.size()) > 0) {
      }
      ::_exit(0);
    }
    ::close(fds[0]);
    out_ = fds[1];
    host_.emplace(-1, out_);
    app_.emplace(*host_, pool_);
  }
  HeadlessOutput(const HeadlessOutput&) = delete;
  HeadlessOutput& operator=(const HeadlessOutput&) = delete;
  ~HeadlessOutput() {
    app_.reset();
    host_.reset();
    ::close(out_);
    ::waitpid(drain_, nullptr, 0);
  }

  // The handle's emitter, counting the events and their payload bytes into `report`.
  quenlow::records::EventEmitter counted(Report& report) {
    quenlow::core::App& app = *app_;
    return quenlow::records::EventEmitter(
        [&app, &report](std::string_view event, std::string_view payload) {
          ++report.events;
          report.bytes += payload.size();
          app.emit(event, payload);
        },
        [&app, &report](std::string_view event, std::span<const std::string_view> payloads) {
          report.events += payloads.size();
          for (std::string_view payload : payloads) report.bytes += payload.size();
          app.emit_each(event, payloads);
        });
  }

 private:
  pid_t drain_ = -1;
  int out_ = -1;
  runtime::TaskPool pool_;
  std::optional<quenlow::host::headless::HeadlessHost> host_;
  std::optional<quenlow::core::App> app_;
};

Report streamed(const std::string& command, bool paced) {
  return in_child([&] {
    executor::CommandRunOptions options;
    if (!paced) {
      options.lines_per_second = 0;
      options.bytes_per_second = 0;
    }
    HeadlessOutput output;
    return measure([&](Report& report) {
      executor::CommandRequest request{"bench", command, std::nullopt, 100000};
      executor::execute_command_streaming(request, output.counted(report), nullptr, options);
    });
  });
}

// The page of a terminal: none (the host has no page), or one that takes each event `per_event`
// after the host queued it, on a thread of its own.
struct Page {
  std::chrono::microseconds per_event{0};
};

// Events the host queued for a slow page, delivered one at a time; the host counts them.
class SlowPage {
 public:
  explicit SlowPage(std::chrono::microseconds per_event) : per_event_(per_event) {
    thread_ = std::thread([this] { deliver(); });
  }
  ~SlowPage() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void push(std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      queued_.push_back(bytes);
      most_queued_ = std::max(most_queued_, queued_.size());
    }
    changed_.notify_all();
  }
  std::size_t undelivered() {
    std::lock_guard lock(mutex_);
    return queued_.size();
  }
  // Waits until every queued event has been delivered; the most that were ever queued.
  std::size_t drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queued_.empty(); });
    return most_queued_;
  }

 private:
  void deliver() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return ending_ || !queued_.empty(); });
      if (queued_.empty()) return;
      lock.unlock();
      std::this_thread::sleep_for(per_event_);
      lock.lock();
      queued_.pop_front();
      changed_.notify_all();
    }
  }

  std::chrono::microseconds per_event_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::size_t> queued_;
  std::size_t most_queued_ = 0;
  bool ending_ = false;
  std::thread thread_;
};

Report terminal(std::uint64_t bytes, Page page) {
  return in_child([&] {
    runtime::TaskPool pool;
    runtime::TaskGroup tasks(pool);
    runtime::CancellationToken shutdown;
    pty::PtyOptions options;
    options.shells = {"/bin/sh"};
    auto sessions = std::make_shared<pty::PtySessions>(options);
    std::optional<SlowPage> slow;
    if (page.per_event.count() > 0) slow.emplace(page.per_event);
    HeadlessOutput output;
    Report result = measure([&](Report& report) {
      std::mutex mutex;
      std::condition_variable ended;
      bool exited = false;
      Report written;
      const quenlow::records::EventEmitter out = output.counted(written);
      pty::PtyHost host{[&](std::string_view name, std::string_view payload) {
                          out(name, payload);
                          if (name == "pty:exit") {
                            std::lock_guard lock(mutex);
                            exited = true;
                            ended.notify_all();
                            return;
                          }
                          ++report.events;
                          // {"id":"b","data":"…"}: 19 bytes around the Base64 text.
                          report.bytes += (payload.size() - 19) / 4 * 3;
                          if (slow) slow->push(payload.size());
                        },
                        [&](std::function<void()> task) { return tasks.spawn(std::move(task)); },
                        shutdown};
      if (slow) host.undelivered_events = [&] { return slow->undelivered(); };
      sessions->create_pty_session(host, "b", std::nullopt, 80, 24);
      std::string line = "stty raw -echo; " + producer(bytes) + "; exit 0\n";
      sessions->write_pty("b", quenlow::text::base64_encode(line));
      std::unique_lock lock(mutex);
      ended.wait(lock, [&] { return exited; });
      lock.unlock();
      tasks.wait();
      if (slow) report.most_queued = slow->drain();
    });
    shutdown.cancel();
    tasks.wait();
    return result;
  });
}

// The same output through a plain pseudo-terminal: a shell on it, read until its end.
Report plain_pty(std::uint64_t bytes) {
  return in_child([&] {
    return measure([&](Report& report) {
      int master = -1;
      pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
      if (pid < 0) std::exit(1);
      if (pid == 0) {
        std::string line = "stty raw -echo; " + producer(bytes);
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      std::string buffer(8192, '\0');
      for (;;) {
        ssize_t got = ::read(master, buffer.data(), buffer.size());
        if (got <= 0) break;  // EIO once the shell has ended
        ++report.events;
        report.bytes += static_cast<std::uint64_t>(got);
      }
      ::close(master);
      ::waitpid(pid, nullptr, 0);
    });
  });
}

void print(const char* name, const Report& r, double cat_cpu_ms, std::uint64_t bytes) {
  double mb = static_cast<double>(bytes) / 1e6;
  std::printf(
      "%-36s %9.0f ms %12.0f ev/s %8.2f ms CPU/MB (cat %5.2f) %7.1f MB/s  peak +%ld KiB  %llu "
      "events\n",
      name, r.wall_ms, r.events / (r.wall_ms / 1e3), r.self_cpu_ms / mb, cat_cpu_ms / mb,
      mb / (r.wall_ms / 1e3), r.peak_growth_kb, static_cast<unsigned long long>(r.events));
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
  std::uint64_t bytes = mib * 1024 * 1024;
  double cat_cpu = shell_cpu_ms(producer(bytes) + " | cat") - shell_cpu_ms(producer(bytes));
  std::printf("yes | head -c %llu MiB; cat of the same output: %.0f ms CPU\n",
              static_cast<unsigned long long>(mib), cat_cpu);

  // Paired runs, alternating, so a busy machine weighs on both alike; the median pair's ratio
  // is the figure, as one slow run of either side says little.
  constexpr int kPairs = 5;
  std::vector<double> cpu_ratios;
  for (int i = 0; i < kPairs; ++i) {
    Report run = streamed(line_producer(bytes), false);
    const double cat =
        shell_cpu_ms(line_producer(bytes) + " | cat") - shell_cpu_ms(line_producer(bytes));
    print("streamed run, 80-byte lines, no pacing", run, cat, bytes);
    cpu_ratios.push_back(run.self_cpu_ms / cat);
  }
  std::sort(cpu_ratios.begin(), cpu_ratios.end());
  std::printf(
      "streamed run of 80-byte lines without pacing: %.2fx the CPU of cat in the median pair (goal "
      "<= 3x)\n",
      cpu_ratios[kPairs / 2]);
  double ours_ms = 0, plain_ms = 0;
  std::vector<double> ratios;
  for (int i = 0; i < kPairs; ++i) {
    Report plain = plain_pty(bytes);
    Report ours = terminal(bytes, {});
    print("plain pty reader", plain, cat_cpu, bytes);
    print("terminal, no page", ours, cat_cpu, bytes);
    plain_ms += plain.wall_ms;
    ours_ms += ours.wall_ms;
    ratios.push_back(plain.wall_ms / ours.wall_ms);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("pairs, terminal throughput against the plain pty's:");
  for (double ratio : ratios) std::printf(" %.2f", ratio);
  std::printf(
      "\nterminal without a page: %.2fx the throughput of a plain pty in the middle pair, "
      "%.2fx over all (target >= 0.8)\n",
      ratios[kPairs / 2], plain_ms / ours_ms);

  // The default pacing: lines at 20 000/s.
  std::uint64_t small = 400 * 1000;
  print("streamed run, paced (400 kB)", streamed(producer(small), true), cat_cpu * small / bytes,
        small);
  std::uint64_t slow = 8ull * 1024 * 1024;
  Report held = terminal(slow, {std::chrono::milliseconds(2)});
  print("terminal, page 2 ms/event (8 MiB)", held, cat_cpu * slow / bytes, slow);
  std::printf("%-36s at most %llu events queued for the page (bound %zu)\n", "",
              static_cast<unsigned long long>(held.most_queued),
              pty::PtyOptions{}.undelivered_bound);
  return 0;
}
