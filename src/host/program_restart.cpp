/*
 * Rebuilds this process's argument list from /proc/self/cmdline and executes a program over the
 * process with it. Control comes back to the caller only when there are no arguments to pass or
 * the exec fails.
 */
#include "host/program_restart.h"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quenlow::host {

void exec_program(const std::filesystem::path& program) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string line(std::istreambuf_iterator<char>(in), {});
  std::vector<std::string> args;
  std::size_t start = 0;
  // Each argument ends in a NUL, so "a\0\0b\0" gives "a", "" and "b": empty arguments survive, and
  // the last NUL adds none.
  while (start < line.size()) {
    std::size_t end = line.find('\0', start);
    if (end == std::string::npos) end = line.size();
    args.emplace_back(line.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  // These pointers lead into `args`, which must stay unchanged until the exec.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (argv.size() <= 1) return;
  // The exec discards unwritten stdio buffers, so they are flushed first.
  std::fflush(nullptr);
  // Sockets and files some library opened without close-on-exec stay with this image.
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(program.empty() ? "/proc/self/exe" : program.c_str(), argv.data());
}

}  // namespace quenlow::host
