// The key-value settings and the models: get_setting, set_setting, set_default_model and
// list_models.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/command_spec.h"
#include "db/model.h"
#include "support/json/record.h"

namespace quenlow::db {
class Pool;
}

namespace quenlow::commands::settings {

struct GetSettingArgs {
  std::string key;

  static constexpr auto json_record() {
    return json::record("GetSettingArgs", json::field("key", &GetSettingArgs::key));
  }
};

struct SetSettingArgs {
  std::string key;
  std::string value;

  static constexpr auto json_record() {
    return json::record("SetSettingArgs", json::field("key", &SetSettingArgs::key),
                        json::field("value", &SetSettingArgs::value));
  }
};

// The model's key, stored as the setting default_model.
struct SetDefaultModelArgs {
  std::string key;

  static constexpr auto json_record() {
    return json::record("SetDefaultModelArgs", json::field("key", &SetDefaultModelArgs::key));
  }
};

// The stored value of `key`, none when it is not stored.
std::optional<std::string> get_setting(db::Pool& pool, const GetSettingArgs& args);
// Stores `value` under `key` (any key).
void set_setting(db::Pool& pool, const SetSettingArgs& args);
// Stores the model's key as the setting default_model.
void set_default_model(db::Pool& pool, const SetDefaultModelArgs& args);
// Every row of `models`, disabled ones too, by provider, then display name; the entries carry
// no `api_key`.
std::vector<db::Model> list_models(db::Pool& pool);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::settings
