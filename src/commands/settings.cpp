/*
 * Reads and writes the key-value settings and lists the models, each call going straight to the
 * database pool it is given. The default model has no storage of its own: it is one more setting,
 * so get_setting with the key default_model reads back what set_default_model wrote. Errors are
 * not caught here.
 */
#include "commands/settings.h"

#include "core/command.h"
#include "db/model.h"
#include "db/pool.h"
#include "db/queries.h"

namespace quenlow::commands::settings {

constexpr core::CommandSpec kCommands[] = {
    core::command<&set_setting>("set_setting", core::kAsync),
    core::command<&get_setting>("get_setting", core::kRead),
    core::command<&set_default_model>("set_default_model", core::kAsync),
    core::command<&list_models>("list_models", core::kRead),
};

std::optional<std::string> get_setting(db::Pool& pool, const GetSettingArgs& args) {
  return db::queries::get_setting(pool, args.key);
}

void set_setting(db::Pool& pool, const SetSettingArgs& args) {
  db::queries::set_setting(pool, args.key, args.value);
}

void set_default_model(db::Pool& pool, const SetDefaultModelArgs& args) {
  // Nothing here looks the key up in `models`; model_or_default later reads this same setting.
  db::queries::set_setting(pool, "default_model", args.key);
}

std::vector<db::Model> list_models(db::Pool& pool) {
  db::ConnectionRef db(pool);
  return db
      ->prepare(
          "SELECT id, key, display_name, provider, upstream_host, upstream_model, api_key, rate, "
          "enabled, reasoning FROM models ORDER BY provider ASC, display_name ASC")
      .fetch_all(db::map_model_row);
}

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::settings
