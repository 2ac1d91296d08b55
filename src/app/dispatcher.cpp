#include "app/dispatcher.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/app.h"

namespace quenlow::app {

namespace {

std::string not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// Whether a read may run where it arrived: the thread may wait for it, and the call is short.
bool is_short(const core::CommandSpec& spec, const host::Call& call) {
  if (call.delivery != host::Delivery::kMayWait) return false;
  return spec.short_read == nullptr || spec.short_read(call.payload.json_value());
}

}  // namespace

Dispatcher::Dispatcher(core::App& app, std::span<const core::CommandSpec> commands) : app_(app) {
  by_name_.reserve(commands.size());
  for (const core::CommandSpec& spec : commands) by_name_.push_back(&spec);
  std::sort(
      by_name_.begin(), by_name_.end(),
      [](const core::CommandSpec* a, const core::CommandSpec* b) { return a->name < b->name; });
  if (!by_name_.empty()) {
    auto [shortest, longest] =
        std::minmax_element(by_name_.begin(), by_name_.end(),
                            [](const core::CommandSpec* a, const core::CommandSpec* b) {
                              return a->name.size() < b->name.size();
                            });
    shortest_ = (*shortest)->name.size();
    longest_ = (*longest)->name.size();
  }
}

const core::CommandSpec* Dispatcher::find(std::string_view name) const {
  if (name.size() < shortest_ || name.size() > longest_) return nullptr;
  auto found = std::lower_bound(
      by_name_.begin(), by_name_.end(), name,
      [](const core::CommandSpec* spec, std::string_view key) { return spec->name < key; });
  if (found == by_name_.end() || (*found)->name != name) return nullptr;
  return *found;
}

bool Dispatcher::invoke_handler(host::Call& call) {
  const core::CommandSpec* spec = find(call.command);
  if (!spec) return false;
  if (!call.origin.trusted) {
    call.resolver.reject("command " + call.command + " is not allowed from this page");
    return true;
  }
  if (spec->mode == core::Mode::kSync ||
      (spec->mode == core::Mode::kRead && is_short(*spec, call))) {
    run(app_, *spec, call);
    return true;
  }
  std::shared_ptr<void> accepted;
  if (spec->accept) accepted = spec->accept(app_, call.payload.json_value());
  // std::function needs a copyable callable; the call itself stays single.
  auto moved = std::make_shared<host::Call>(std::move(call));
  core::App& app = app_;
  app_.spawn_call([&app, spec, moved, accepted = std::move(accepted)] { run(app, *spec, *moved); });
  return true;
}

void Dispatcher::deliver(host::Call call) {
  if (invoke_handler(call)) return;
  call.resolver.reject(not_found(call.command));
}

void Dispatcher::run(core::App& app, const core::CommandSpec& spec, host::Call& call) {
  try {
    call.resolver.resolve(spec.run(app, spec, call.payload.json_value()));
  } catch (const std::exception& error) {
    call.resolver.reject(error.what());
  } catch (...) {
    call.resolver.reject("command " + std::string(spec.name) + " failed");
  }
}

}  // namespace quenlow::app
