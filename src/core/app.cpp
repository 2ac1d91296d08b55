/*
 * Passes events to the host first and then to matching back-end listeners, and tracks detached
 * work in two groups, one for command calls and one for background tasks. Listeners and the
 * pending deep link share one mutex, which is never held while a listener runs.
 */
#include "core/app.h"

#include <utility>

namespace quenlow::core {

App::App(Host& host, runtime::TaskPool& pool) : host_(host), calls_(pool), background_(pool) {}

void App::emit(std::string_view event, std::string_view payload_json) {
  host_.emit(event, payload_json);
  for (const auto& listener : listeners_of(event)) listener(payload_json);
}

void App::emit_each(std::string_view event, std::span<const std::string_view> payloads_json) {
  host_.emit_each(event, payloads_json);
  for (const auto& listener : listeners_of(event)) {
    for (std::string_view payload : payloads_json) listener(payload);
  }
}

void App::emit_written(std::string_view event, const records::PayloadWriter& write) {
  // `write` is used on one path only: handed to the host here, or gathered below.
  if (listeners_of(event).empty()) {
    host_.emit_written(event, write);
    return;
  }
  // The listeners read each payload: gathered first.
  std::string text;
  const std::vector<std::string_view> payloads = records::gather_payloads(write, text);
  if (!payloads.empty()) emit_each(event, payloads);
}

records::EventEmitter App::emitter() {
  // The callbacks capture `this`, so the emitter must not be used after the App is gone.
  return records::EventEmitter(
      [this](std::string_view event, std::string_view payload) { emit(event, payload); },
      [this](std::string_view event, std::span<const std::string_view> payloads) {
        emit_each(event, payloads);
      },
      [this](std::string_view event, const records::PayloadWriter& write) {
        emit_written(event, write);
      });
}

std::vector<App::Listener> App::listeners_of(std::string_view event) const {
  // Returns copies so the lock is released before any listener runs; a listener can then call
  // listen or emit without deadlocking on the non-recursive mutex.
  std::vector<Listener> matching;
  std::lock_guard lock(mutex_);
  for (const auto& [name, listener] : listeners_) {
    if (name == event) matching.push_back(listener);
  }
  return matching;
}

void App::listen(std::string event, Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.emplace_back(std::move(event), std::move(listener));
}

std::optional<std::vector<std::string>> App::take_current_deep_link() {
  std::lock_guard lock(mutex_);
  // Reading and clearing under one lock means that of two concurrent callers only one gets the
  // link.
  return std::exchange(current_link_, std::nullopt);
}

void App::set_current_deep_link(std::vector<std::string> urls) {
  std::lock_guard lock(mutex_);
  current_link_ = std::move(urls);
}

bool App::spawn(std::function<void()> task) {
  return background_.spawn(std::move(task));
}

bool App::spawn_call(std::function<void()> task) {
  return calls_.spawn(std::move(task));
}

bool App::shutdown(std::chrono::steady_clock::duration grace,
                   std::optional<std::chrono::steady_clock::duration> call_grace) {
  // Calls get this wait before the cancellation, so they can finish normally; without `call_grace`
  // it has no time limit.
  if (call_grace) {
    calls_.wait_for(*call_grace);
  } else {
    calls_.wait();
  }
  shutdown_.cancel();
  // Both waits share one deadline: with a grace of 5 s, calls that take 3 s leave about 2 s for
  // background tasks.
  const auto until = std::chrono::steady_clock::now() + grace;
  const bool calls_ended = calls_.wait_for(grace);
  // The background wait stands left of && so that it runs even when the calls timed out.
  return background_.wait_for(until - std::chrono::steady_clock::now()) && calls_ended;
}

}  // namespace quenlow::core
