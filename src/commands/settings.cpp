#include "commands/settings.h"

#include <vector>

#include "core/command.h"
#include "db/model.h"
#include "db/pool.h"
#include "db/queries.h"

namespace quenlow::commands::settings {

constexpr core::CommandSpec kCommands[] = {
    core::command<&set_setting>("set_setting", core::kAsync),
    core::command<&get_setting>("get_setting", core::kAsync),
    core::command<&set_default_model>("set_default_model", core::kAsync),
    core::planned<std::vector<db::Model>(db::Pool&)>("list_models", core::kAsync),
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

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::settings
