// What to start: program, arguments, environment, working folder and the three standard streams.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::process {

// A child's environment, built from this process's or from nothing, then changed by name.
class Environment {
 public:
  // This process's environment as it is now.
  static Environment inherit();
  // No variables at all.
  static Environment empty() { return Environment(); }

  // Adds or replaces `name`.
  Environment& set(std::string name, std::string value);
  // Removes `name` when present.
  Environment& unset(std::string_view name);
  // The value of `name`, if set.
  std::optional<std::string> get(std::string_view name) const;

  // "NAME=value" entries in name order, as exec wants them.
  std::vector<std::string> entries() const;

 private:
  std::map<std::string, std::string, std::less<>> variables_;
};

// Where one standard stream of the child goes.
class Stdio {
 public:
  // /dev/null.
  static Stdio null() { return Stdio(Kind::kNull, -1); }
  // A pipe to this process (written through Child::write_stdin, read through Child::poll).
  static Stdio pipe() { return Stdio(Kind::kPipe, -1); }
  // The same stream as this process's.
  static Stdio inherit() { return Stdio(Kind::kInherit, -1); }
  // A descriptor of this process, duplicated for the child (a terminal's slave side, a file).
  // The caller keeps it open until spawn() has returned.
  static Stdio from_fd(int fd) { return Stdio(Kind::kFd, fd); }
  // The terminal device at `path` (a pseudo-terminal's slave side), opened read-write by the
  // child itself: with Grouping::kNewSession the first one opened becomes the child's
  // controlling terminal, which a descriptor handed over with from_fd never does.
  static Stdio terminal(std::string path) { return Stdio(Kind::kTerminal, -1, std::move(path)); }

  enum class Kind { kNull, kPipe, kInherit, kFd, kTerminal };
  Kind kind() const { return kind_; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  Stdio(Kind kind, int fd, std::string path = {}) : kind_(kind), fd_(fd), path_(std::move(path)) {}

  Kind kind_;
  int fd_;
  std::string path_;
};

// How the child is grouped: its own process group (so the whole group can be killed), or its
// own session (a terminal's shell: also a new group, and the first terminal it opens becomes
// its controlling terminal).
enum class Grouping { kNewProcessGroup, kNewSession };

struct Command {
  // A path, or a bare name looked up on this process's PATH.
  std::string program;
  // The arguments after the program name.
  std::vector<std::string> args;
  // Folder the child starts in; none = this process's current folder. Not checked beforehand:
  // a missing folder fails the spawn with the system's text.
  std::optional<std::filesystem::path> working_dir;
  Environment environment = Environment::inherit();
  Stdio stdin_mode = Stdio::null();
  Stdio stdout_mode = Stdio::pipe();
  Stdio stderr_mode = Stdio::pipe();
  Grouping grouping = Grouping::kNewProcessGroup;
};

}  // namespace quenlow::process
