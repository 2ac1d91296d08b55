// The desktop host as the program's start-up sees it: windows with web views, made by a
// factory that only the window program (quenlow-window) links, so the program without a window
// never maps the window libraries.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace quenlow::host {

namespace plugins {
class PluginTarget;
}

struct WindowHostOptions {
  // The application data folder; the web views keep their storage there.
  std::filesystem::path data_dir;
  // The program's arguments (path first); they tell whether a WebDriver drives the window.
  std::vector<std::string> args;
};

class WindowHost : public Host {
 public:
  // What the pages' plugin commands act on: the real windows, dialogs and desktop. Its calls
  // come on the delivering thread (the main thread). Lives as long as the host.
  virtual plugins::PluginTarget& plugin_target() = 0;
};

// Makes the desktop host. Main thread; touches nothing of the display before run().
using WindowHostFactory = std::function<std::unique_ptr<WindowHost>(WindowHostOptions options)>;

}  // namespace quenlow::host
