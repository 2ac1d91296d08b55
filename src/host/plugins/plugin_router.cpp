#include "host/plugins/plugin_router.h"

#include <memory>

#include "host/plugins/plugin_args.h"
#include "host/plugins/shell_scope.h"
#include "support/json/json.h"

namespace quenlow::host::plugins {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// The call's arguments as record T; a payload without keys reads as an empty object.
template <class T>
T args_of(const Call& call) {
  const json::Value* value = call.payload.json_value();
  static const json::Value kEmpty = json::Value::object();
  if (!value || value->is_null()) value = &kEmpty;
  try {
    return json::from_value<T>(*value);
  } catch (const std::exception& error) {
    std::string command(call.command.substr(call.command.find('|') + 1));
    throw HostError("invalid args for command " + command + ": " + error.what());
  }
}

std::vector<FileFilter> filters_of(const std::optional<std::vector<FilterArgs>>& filters) {
  std::vector<FileFilter> out;
  if (!filters) return out;
  for (const FilterArgs& filter : *filters) out.push_back({filter.name, filter.extensions});
  return out;
}

std::string json_text(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

// The resolver, shared so a copyable callback can carry it; answered once.
std::shared_ptr<Resolver> share(Resolver& resolver) {
  return std::make_shared<Resolver>(std::move(resolver));
}

const std::pair<std::string_view, WindowAction> kWindowActions[] = {
    {"minimize", WindowAction::kMinimize},
    {"unminimize", WindowAction::kUnminimize},
    {"maximize", WindowAction::kMaximize},
    {"toggle_maximize", WindowAction::kToggleMaximize},
    {"internal_toggle_maximize", WindowAction::kToggleMaximize},
    {"close", WindowAction::kClose},
    {"destroy", WindowAction::kDestroy},
    {"start_dragging", WindowAction::kStartDragging},
    {"set_title", WindowAction::kSetTitle},
};

}  // namespace

std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

PluginRouter::PluginRouter(PluginTarget& target, PluginSettings settings,
                           const CommandGrantTable& table)
    : target_(target), settings_(std::move(settings)), table_(table) {}

bool PluginRouter::handle(Call& call) {
  if (!call.command.starts_with(kPluginPrefix)) return false;
  if (auto refused = refusal(table_, call.command, call.origin.window, call.origin.trusted)) {
    call.resolver.reject(*refused);
    return true;
  }
  std::string_view rest = std::string_view(call.command).substr(kPluginPrefix.size());
  std::size_t bar = rest.find('|');
  std::string plugin(rest.substr(0, bar));
  std::string command(bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1));
  try {
    run(plugin, command, call);
  } catch (const std::exception& error) {
    call.resolver.reject(error.what());
  }
  return true;
}

void PluginRouter::run(const std::string& plugin, const std::string& command, Call& call) {
  if (plugin == "window") return window(command, call);
  if (plugin == "dialog") return dialog(command, call);
  if (plugin == "event") return event(command, call);
  if (plugin == "shell" && command == "open") {
    auto args = args_of<ShellOpenArgs>(call);
    if (auto refused = shell_open_refusal(args.path)) throw HostError(*refused);
    target_.open_link(args.path);
    return call.resolver.resolve("null");
  }
  if (plugin == "app") {
    if (command == "version") return call.resolver.resolve(json_text(settings_.version));
    if (command == "name") return call.resolver.resolve(json_text(settings_.name));
    if (command == "identifier") return call.resolver.resolve(json_text(settings_.identifier));
  }
  if (plugin == "deep-link" && command == "get_current") {
    auto links = settings_.current_deep_link ? settings_.current_deep_link() : std::nullopt;
    return call.resolver.resolve(links ? json::dump(json::Value(*links)) : "null");
  }
  if (plugin == "deep-link" && command == "register") {
    auto args = args_of<RegisterArgs>(call);
    if (settings_.register_scheme) settings_.register_scheme(args.protocol);
    return call.resolver.resolve("null");
  }
  if (plugin == "process" && command == "exit") {
    auto args = args_of<ExitArgs>(call);
    call.resolver.resolve("null");
    return target_.exit_process(args.code.value_or(0));
  }
  if (plugin == "process" && command == "restart") {
    call.resolver.resolve("null");
    return target_.restart_process();
  }
  call.resolver.reject(not_found_text(command));
}

void PluginRouter::window(const std::string& command, Call& call) {
  for (const auto& [name, action] : kWindowActions) {
    if (name != command) continue;
    std::string title;
    if (action == WindowAction::kSetTitle) title = args_of<SetTitleArgs>(call).value;
    target_.window_action(call.origin.window, action, title);
    return call.resolver.resolve("null");
  }
  call.resolver.reject(not_found_text(command));
}

void PluginRouter::dialog(const std::string& command, Call& call) {
  if (command == "open") {
    OpenOptionsArgs args = args_of<OpenArgs>(call).options.value_or(OpenOptionsArgs{});
    OpenDialogOptions options{args.title.value_or(""), args.directory.value_or(false),
                              args.multiple.value_or(false), filters_of(args.filters)};
    bool multiple = options.multiple;
    auto resolver = share(call.resolver);
    return target_.open_dialog(options, [resolver, multiple](std::vector<std::string> paths) {
      if (paths.empty()) return resolver->resolve("null");
      if (multiple) return resolver->resolve(json::dump(json::Value(paths)));
      resolver->resolve(json_text(paths.front()));
    });
  }
  if (command == "save") {
    SaveOptionsArgs args = args_of<SaveArgs>(call).options.value_or(SaveOptionsArgs{});
    SaveDialogOptions options{args.title.value_or(""), args.default_path.value_or(""),
                              filters_of(args.filters)};
    auto resolver = share(call.resolver);
    return target_.save_dialog(options, [resolver](std::optional<std::string> path) {
      resolver->resolve(path ? json_text(*path) : "null");
    });
  }
  call.resolver.reject(not_found_text(command));
}

void PluginRouter::event(const std::string& command, Call& call) {
  // Subscriptions live in the page's bridge; the host sends every event to every granted window.
  if (command == "listen" || command == "unlisten") return call.resolver.resolve("null");
  if (command == "emit") {
    auto args = args_of<EmitArgs>(call);
    target_.emit_event(std::nullopt, args.event, json::dump(args.payload));
    return call.resolver.resolve("null");
  }
  if (command == "emit_to") {
    auto args = args_of<EmitToArgs>(call);
    target_.emit_event(args.target, args.event, json::dump(args.payload));
    return call.resolver.resolve("null");
  }
  call.resolver.reject(not_found_text(command));
}

}  // namespace quenlow::host::plugins
