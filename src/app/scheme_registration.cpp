/*
 * Writes a desktop entry that starts this program for quenlow links and asks the desktop to use
 * it. register_deep_link_schemes finds the folder and the program's own path, builds the entry's
 * text and writes it before it runs the two tools, since the entry has to be in place for them.
 * Trouble with the folder, the path or the file throws, while the tools' results are ignored.
 */
#include "app/scheme_registration.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "core/data_dir.h"

extern char** environ;

namespace quenlow::app {

namespace {

// Runs `argv` with no input or output and waits for it; false when it cannot start or fails.
bool run_quietly(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  // The pointers borrow the strings' own buffers, so argv must stay unchanged until the spawn call
  // has returned; the null added after them ends the list.
  for (auto& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = 0;
  int started = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal counts as failed, just like a non-zero exit status.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::filesystem::path running_program() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find the running program: " + error.message());
  return program;
}

}  // namespace

std::string desktop_exec_argument(std::string_view text) {
  std::string escaped;
  bool needs_quotes = text.empty();
  for (char c : text) {
    if (std::strchr(" \t\n\"'\\><~|&;$*?#()`", c)) needs_quotes = true;
    // For a$b this gives a\$b, and the $ also forces quotes, so the early return below only sees
    // text without a backslash.
    if (c == '"' || c == '`' || c == '$' || c == '\\') escaped += '\\';
    if (c == '%') escaped += '%';
    escaped += c;
  }
  if (!needs_quotes) return escaped;
  std::string quoted = "\"" + escaped + "\"";
  // Inside an Exec value a backslash is itself escaped once more by the desktop-entry reader.
  std::string value;
  // Continuing with a$b, "a\$b" becomes "a\\$b"; one backslash in the text ends up as four.
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::string handler_desktop_entry(const std::filesystem::path& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quenlow\n"
         "Exec=" +
         desktop_exec_argument(program.native()) +
         " %u\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=x-scheme-handler/quenlow;\n";
}

std::optional<std::filesystem::path> applications_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative or empty value is passed over, and the home folder is used instead.
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "applications";
  if (auto home = core::home_dir()) return *home / ".local" / "share" / "applications";
  return std::nullopt;
}

std::filesystem::path write_handler_entry(const std::filesystem::path& dir,
                                          const std::filesystem::path& program) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) throw std::runtime_error("cannot create " + dir.native() + ": " + error.message());
  auto entry = dir / kDesktopEntryName;
  {
    std::ofstream out(entry, std::ios::binary | std::ios::trunc);
    out << handler_desktop_entry(program);
    // Flushing here turns a failed write, and a failed open too, into an exception; the stream's
    // destructor would swallow it.
    if (!out.flush()) throw std::runtime_error("cannot write " + entry.native());
  }
  return entry;
}

void register_deep_link_schemes() {
  auto dir = applications_dir();
  if (!dir) throw std::runtime_error("no applications folder (HOME is not set)");
  write_handler_entry(*dir, running_program());
  run_quietly({"update-desktop-database", dir->native()});
  run_quietly({"xdg-mime", "default", std::string(kDesktopEntryName), "x-scheme-handler/quenlow"});
}

}  // namespace quenlow::app
