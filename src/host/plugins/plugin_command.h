// Declaring a plugin command from its body, as application commands are declared: the body's
// parameters say which argument record it reads and how it answers; the row carries both
// records for the program's contract.
//
//   std::string app_version(PluginContext& context);
//   void save_dialog(PluginContext& context, const SaveArgs& args,
//                    Respond<std::optional<std::string>> respond);
//   plugin_command<&app_version>("plugin:app|version")
//
// A body takes the context, then at most one argument record, then, when it answers later (a
// dialog that closes later), a Respond<Answer> last; otherwise its return value is the answer
// (void: null). A command whose body is not built yet is declared by that signature:
// planned_plugin<std::optional<UpdateInfo>(PluginContext&)>("plugin:updater|check"); its calls
// are answered "Command {command} not found", as a command no plugin implements is.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "host/call.h"
#include "host/plugins/plugin_target.h"
#include "support/json/io.h"
#include "support/json/type_info.h"

namespace quenlow::host::plugins {

// What a body acts on: the host's target, the settings and the label of the calling window.
struct PluginContext {
  PluginTarget& target;
  const PluginSettings& settings;
  std::string_view window;
};

// Reads the call's arguments, runs the body and answers the call, now or later. Throws for a
// call refused before its body ran; the router rejects it with the text. Delivering thread.
using PluginRunner = void (*)(PluginContext& context, Call& call);

struct PluginCommandSpec {
  std::string_view name;       // as pages send it: "plugin:dialog|open"
  bool built;                  // false: answered "Command {command} not found"
  const json::TypeInfo* args;  // the argument record; nullptr when the command reads none
  const json::TypeInfo* answer;
  PluginRunner run;
};

// The answer channel of a body that answers later. Copyable; the first answer or rejection
// counts. Any thread.
template <class T>
class Respond {
 public:
  explicit Respond(std::shared_ptr<Resolver> resolver) : resolver_(std::move(resolver)) {}
  void operator()(const T& answer) const { resolver_->resolve(json::write(answer)); }
  void reject(std::string message) const { resolver_->reject(std::move(message)); }

 private:
  std::shared_ptr<Resolver> resolver_;
};

template <>
class Respond<void> {
 public:
  explicit Respond(std::shared_ptr<Resolver> resolver) : resolver_(std::move(resolver)) {}
  void operator()() const { resolver_->resolve("null"); }
  void reject(std::string message) const { resolver_->reject(std::move(message)); }

 private:
  std::shared_ptr<Resolver> resolver_;
};

// "Command {name} not found".
std::string not_found_text(std::string_view name);

// The command part of "plugin:{plugin}|{command}".
std::string_view command_part(std::string_view name);

namespace plugin_detail {

struct NoArgs {};

// The call's argument object: an empty object for a payload without keys.
const json::Value& args_value(const Call& call);
// Throws "invalid args for command {command}: {detail}".
[[noreturn]] void refuse_args(const Call& call, const std::exception& error);

// The call's arguments as record T (none for NoArgs).
template <class T>
T read_args(const Call& call) {
  if constexpr (std::is_same_v<T, NoArgs>) {
    return {};
  } else {
    try {
      return json::from_value<T>(args_value(call));
    } catch (const std::exception& error) {
      refuse_args(call, error);
    }
  }
}

// A body's form: its argument record (NoArgs for none), its answer and whether it answers
// through a Respond.
template <class F>
struct Form;

template <class R>
struct Form<R(PluginContext&)> {
  using Args = NoArgs;
  using Answer = R;
  static constexpr bool kLater = false;
};

template <class R, class A>
requires json::JsonRecord<A>
struct Form<R(PluginContext&, const A&)> {
  using Args = A;
  using Answer = R;
  static constexpr bool kLater = false;
};

template <class R>
struct Form<void(PluginContext&, Respond<R>)> {
  using Args = NoArgs;
  using Answer = R;
  static constexpr bool kLater = true;
};

template <class R, class A>
requires json::JsonRecord<A>
struct Form<void(PluginContext&, const A&, Respond<R>)> {
  using Args = A;
  using Answer = R;
  static constexpr bool kLater = true;
};

template <class R, class... P>
struct Form<R (*)(P...)> : Form<R(P...)> {};

template <class F>
constexpr const json::TypeInfo* args_info() {
  if constexpr (std::is_same_v<typename Form<F>::Args, NoArgs>) {
    return nullptr;
  } else {
    return &json::type_info<typename Form<F>::Args>();
  }
}

template <class F>
constexpr const json::TypeInfo* answer_info() {
  if constexpr (std::is_void_v<typename Form<F>::Answer>) {
    return &json::kNullInfo;
  } else {
    return &json::type_info<typename Form<F>::Answer>();
  }
}

template <auto Body>
void run_body(PluginContext& context, Call& call) {
  using F = Form<decltype(Body)>;
  using Args = typename F::Args;
  using Answer = typename F::Answer;
  [[maybe_unused]] const Args args = read_args<Args>(call);
  auto invoke = [&](auto&&... last) -> decltype(auto) {
    if constexpr (std::is_same_v<Args, NoArgs>) {
      return Body(context, std::forward<decltype(last)>(last)...);
    } else {
      return Body(context, args, std::forward<decltype(last)>(last)...);
    }
  };
  if constexpr (F::kLater) {
    auto resolver = std::make_shared<Resolver>(std::move(call.resolver));
    try {
      invoke(Respond<Answer>(resolver));
    } catch (const std::exception& error) {
      resolver->reject(error.what());  // no effect once answered
    }
  } else if constexpr (std::is_void_v<Answer>) {
    invoke();
    call.resolver.resolve("null");
  } else {
    call.resolver.resolve(json::write(invoke()));
  }
}

inline void refuse_planned(PluginContext&, Call& call) {
  throw HostError(not_found_text(command_part(call.command)));
}

}  // namespace plugin_detail

// The row of a built plugin command.
template <auto Body>
constexpr PluginCommandSpec plugin_command(std::string_view name) {
  using F = decltype(Body);
  return {name, true, plugin_detail::args_info<F>(), plugin_detail::answer_info<F>(),
          &plugin_detail::run_body<Body>};
}

// The row of a plugin command whose body will have the signature `Sig`.
template <class Sig>
constexpr PluginCommandSpec planned_plugin(std::string_view name) {
  return {name, false, plugin_detail::args_info<Sig>(), plugin_detail::answer_info<Sig>(),
          &plugin_detail::refuse_planned};
}

}  // namespace quenlow::host::plugins
