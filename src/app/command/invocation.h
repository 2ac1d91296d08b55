// What a command body sees: the application handle and its parameters, already extracted and
// checked against their kinds.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "app/command/command_table.h"
#include "records/options.h"

namespace quenlow::host {
class Payload;
}

namespace quenlow::app {

class App;

// A refused call: its text is the whole answer ("invalid args `key` for command `name`: …").
class RefusedCall : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A body asked for a parameter its command does not declare (a fault in the catalogue).
class UndeclaredParam : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class Invocation {
 public:
  using JsonList = std::vector<nlohmann::json>;
  using Value = std::variant<std::monostate, std::string, std::optional<std::string>, bool,
                             std::optional<bool>, std::uint16_t, std::optional<std::uint32_t>,
                             std::optional<std::uint64_t>, std::shared_ptr<const nlohmann::json>,
                             std::shared_ptr<const JsonList>, std::optional<records::ModelPrefs>,
                             std::optional<records::QuestOptions>>;

  // Extracts `spec`'s parameters from `payload` in declaration order; throws RefusedCall at the
  // first that fails. Called on the thread that runs the body.
  static Invocation extract(App& app, const CommandSpec& spec, const host::Payload& payload);

  App& app() const { return *app_; }
  std::string_view command() const { return command_; }

  // Each accessor answers the argument under `key`; the kind must be the declared one.
  const std::string& text(std::string_view key) const;
  const std::optional<std::string>& opt_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> opt_bool(std::string_view key) const;
  std::uint16_t u16(std::string_view key) const;
  std::optional<std::uint32_t> opt_u32(std::string_view key) const;
  std::optional<std::uint64_t> opt_u64(std::string_view key) const;
  const nlohmann::json& json(std::string_view key) const;
  // nullptr when absent or null.
  const JsonList* opt_json_list(std::string_view key) const;
  const std::optional<records::ModelPrefs>& opt_model_prefs(std::string_view key) const;
  const std::optional<records::QuestOptions>& opt_quest_options(std::string_view key) const;

  // The declared state parameter of type T.
  template <class T>
  T& state() const {
    for (const auto& held : states_) {
      if (held.type == std::type_index(typeid(T))) return *static_cast<T*>(held.object.get());
    }
    throw UndeclaredParam("command " + std::string(command_) + " reads an undeclared state");
  }

  template <class T>
  std::shared_ptr<T> shared_state() const {
    for (const auto& held : states_) {
      if (held.type == std::type_index(typeid(T))) return std::static_pointer_cast<T>(held.object);
    }
    throw UndeclaredParam("command " + std::string(command_) + " reads an undeclared state");
  }

 private:
  struct HeldState {
    std::type_index type;
    std::shared_ptr<void> object;
  };

  Invocation(App& app, std::string_view command) : app_(&app), command_(command) {}

  template <class T>
  const T& get(std::string_view key) const;

  App* app_;
  std::string_view command_;
  std::vector<std::pair<std::string_view, Value>> args_;
  std::vector<HeldState> states_;
};

}  // namespace quenlow::app
