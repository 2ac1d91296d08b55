// Declaring a command from its body: the body's parameters say which states it takes (found by
// type in the registry) and which argument record it reads; its return type is the answer.
//
//   struct GetSettingArgs { std::string key; static constexpr auto json_record() { … } };
//   std::optional<std::string> get_setting(db::Pool& pool, const GetSettingArgs& args);
//   const CommandSpec kSettingsCommands[] = {command<&get_setting>("get_setting", kAsync)};
//
// A body's parameters, in order: any of `App&`, `T&` / `const T&` / `std::shared_ptr<T>` for a
// registered state T (with a kStateName), then at most one argument record, last. A body that
// writes its answer itself returns json::Written<Answer>; its text is the answer as it stands.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/app.h"
#include "core/arguments.h"
#include "core/command_spec.h"
#include "support/json/io.h"
#include "support/json/written.h"

namespace quenlow::db {
class Pool;
}

namespace quenlow::core {

// The name a state goes by in error texts: its type's kStateName.
template <class T>
inline constexpr std::string_view kStateName = T::kStateName;
template <>
inline constexpr std::string_view kStateName<db::Pool> = "pool";

namespace command_detail {

template <class P>
using Bare = std::remove_cvref_t<P>;

template <class T>
struct SharedOf {
  using type = void;
};
template <class T>
struct SharedOf<std::shared_ptr<T>> {
  using type = T;
};

template <class P>
inline constexpr bool kIsApp = std::is_same_v<Bare<P>, App>;
template <class P>
inline constexpr bool kIsArgs = json::JsonRecord<Bare<P>>;
template <class P>
inline constexpr bool kIsShared = !std::is_void_v<typename SharedOf<Bare<P>>::type>;

// The state type a parameter takes.
template <class P>
using StateOf = std::conditional_t<kIsShared<P>, typename SharedOf<Bare<P>>::type, Bare<P>>;

// What one parameter holds between extraction and the call.
template <class P>
struct Holder;

template <class P>
requires kIsApp<P>
struct Holder<P> {
  App* app;
  static Holder take(App& app, const CommandSpec&, const json::Value*) { return {&app}; }
  App& get() const { return *app; }
};

template <class P>
requires kIsArgs<P>
struct Holder<P> {
  Bare<P> value;
  static Holder take(App&, const CommandSpec& spec, const json::Value* args) {
    return {read_arguments<Bare<P>>(spec.name, args)};
  }
  const Bare<P>& get() const { return value; }
};

template <class P>
requires(!kIsApp<P> && !kIsArgs<P>) struct Holder<P> {
  std::shared_ptr<StateOf<P>> state;
  static Holder take(App& app, const CommandSpec& spec, const json::Value*) {
    auto state = app.state<StateOf<P>>();
    if (!state) {
      throw RefusedCall("state `" + std::string(kStateName<StateOf<P>>) + "` of command `" +
                        std::string(spec.name) + "` is not registered");
    }
    return {std::move(state)};
  }
  decltype(auto) get() const {
    if constexpr (kIsShared<P>) {
      return state;
    } else {
      return static_cast<StateOf<P>&>(*state);
    }
  }
};

template <class Sig>
struct Signature;

template <class R, class... P>
struct Signature<R(P...)> {
  using Answer = R;
  using Held = std::tuple<Holder<P>...>;

  static constexpr std::size_t kArgsCount = (std::size_t{kIsArgs<P>} + ... + 0);
  static constexpr bool args_last() {
    if constexpr (sizeof...(P) == 0) {
      return true;
    } else {
      return kArgsCount == 0 || kIsArgs<std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>>;
    }
  }
  static_assert(kArgsCount <= 1, "a command body takes at most one argument record");
  static_assert(args_last(), "the argument record is a command body's last parameter");

  template <class Q>
  static constexpr StateParam state_param() {
    if constexpr (kIsApp<Q>) {
      return {"app", &typeid(App)};
    } else {
      return {kStateName<StateOf<Q>>, &typeid(StateOf<Q>)};
    }
  }

  static constexpr auto make_states() {
    constexpr std::size_t kCount = sizeof...(P) - kArgsCount;
    std::array<StateParam, kCount> states{};
    [[maybe_unused]] std::size_t at = 0;
    (
        [&] {
          if constexpr (!kIsArgs<P>) states[at++] = state_param<P>();
        }(),
        ...);
    return states;
  }
  static constexpr auto kStates = make_states();

  static constexpr const json::TypeInfo* args_info() {
    const json::TypeInfo* info = nullptr;
    (
        [&] {
          if constexpr (kIsArgs<P>) info = &json::type_info<Bare<P>>();
        }(),
        ...);
    return info;
  }

  static constexpr const json::TypeInfo* answer_info() {
    if constexpr (std::is_void_v<R>) {
      return &json::kNullInfo;
    } else {
      return &json::type_info<R>();
    }
  }

  // Every parameter in order; the first that fails refuses the call. Braced initialisation
  // takes them left to right.
  static Held take([[maybe_unused]] App& app, [[maybe_unused]] const CommandSpec& spec,
                   [[maybe_unused]] const json::Value* args) {
    return Held{Holder<P>::take(app, spec, args)...};
  }
};

template <class R, class... P>
struct Signature<R (*)(P...)> : Signature<R(P...)> {};

template <auto Body>
std::string run_body(App& app, const CommandSpec& spec, const json::Value* args) {
  using Sig = Signature<decltype(Body)>;
  auto held = Sig::take(app, spec, args);
  return std::apply(
      [](auto&... holders) -> std::string {
        if constexpr (std::is_void_v<typename Sig::Answer>) {
          Body(holders.get()...);
          return "null";
        } else if constexpr (json::kIsWritten<typename Sig::Answer>) {
          return std::move(Body(holders.get()...).text);
        } else {
          return json::write(Body(holders.get()...));
        }
      },
      held);
}

}  // namespace command_detail

// The row of a built command.
template <auto Body>
constexpr CommandSpec command(std::string_view name, Mode mode) {
  using Sig = command_detail::Signature<decltype(Body)>;
  return {name,
          mode,
          Sig::kStates,
          Sig::args_info(),
          Sig::answer_info(),
          &command_detail::run_body<Body>};
}

// `row` with `accept` run as each of its calls is accepted (CommandSpec::accept).
constexpr CommandSpec accepted_with(CommandSpec row, Accept accept) {
  row.accept = accept;
  return row;
}

// The kRead `row` whose calls run where they arrived only when `test` finds them short
// (CommandSpec::short_read).
constexpr CommandSpec short_when(CommandSpec row, ShortRead test) {
  row.short_read = test;
  return row;
}

}  // namespace quenlow::core
