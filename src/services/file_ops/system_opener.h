// Handing paths to the desktop: the file manager showing a file selected (its ShowItems on the
// session bus, else xdg-open on the folder that holds it), and the system's default
// application for a file or folder through xdg-open. Programs are started from an argument
// vector, never a shell line, and not waited for.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "services/file_ops/file_manager.h"

namespace quenlow::services::file_ops {

// Starts argv[0] (looked up on PATH) with the rest as its arguments and returns without waiting
// for it. Throws FileOpsError with the system's text when it cannot be started.
using Launcher = std::function<void(const std::vector<std::string>& argv)>;

// The launcher of the running program: the program runs in a session of its own (through
// "setsid -f"), so it outlives this process and leaves no zombie here.
Launcher detached_launcher();

class SystemOpener {
 public:
  static constexpr std::string_view kStateName = "opener";

  explicit SystemOpener(Launcher launcher = detached_launcher(),
                        ItemShower shower = session_file_manager())
      : launcher_(std::move(launcher)), shower_(std::move(shower)) {}

  // Shows `path` selected in the file manager (the path need not exist); without a file manager
  // on the session bus, opens the folder that holds it with xdg-open. Throws FileOpsError when
  // xdg-open cannot be started. Any thread.
  void reveal_in_folder(const std::string& path) const;
  // Opens `path` with its default application (a folder in the file manager): xdg-open on it.
  // Throws FileOpsError. Any thread.
  void open_with_system(const std::string& path) const;

 private:
  Launcher launcher_;
  ItemShower shower_;
};

// The folder reveal_in_folder opens for `path`: its parent ("." for a bare name, "/" for the
// root), trailing "/" ignored; a result starting with "-" gets "./" before it, so no program
// reads it as an option.
std::string containing_folder(const std::string& path);

// `path` as an argument that no program reads as an option ("./" before a leading "-").
std::string as_operand(const std::string& path);

}  // namespace quenlow::services::file_ops
