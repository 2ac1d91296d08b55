#include "commands/settings.h"

#include <vector>

#include "app/command/command.h"
#include "db/model.h"
#include "db/pool.h"
#include "db/queries.h"

namespace quenlow::commands::settings {

constexpr app::CommandSpec kCommands[] = {
    app::command<&set_setting>("set_setting", app::kAsync),
    app::command<&get_setting>("get_setting", app::kAsync),
    app::command<&set_default_model>("set_default_model", app::kAsync),
    app::planned<std::vector<db::Model>(db::Pool&)>("list_models", app::kAsync),
};

std::optional<std::string> get_setting(db::Pool& pool, const GetSettingArgs& args) {
  return db::queries::get_setting(pool, args.key);
}

void set_setting(db::Pool& pool, const SetSettingArgs& args) {
  db::queries::set_setting(pool, args.key, args.value);
}

void set_default_model(db::Pool& pool, const SetDefaultModelArgs& args) {
  db::queries::set_setting(pool, "default_model", args.key);
}

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::settings
