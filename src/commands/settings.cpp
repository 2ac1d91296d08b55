#include "commands/settings.h"

#include "app/command/answer.h"
#include "app/command/invocation.h"
#include "db/pool.h"
#include "db/queries.h"

namespace quenlow::commands::settings {

std::string get_setting(app::Invocation& invocation) {
  auto& pool = invocation.state<db::Pool>();
  return app::answer(db::queries::get_setting(pool, invocation.text("key")));
}

std::string set_setting(app::Invocation& invocation) {
  auto& pool = invocation.state<db::Pool>();
  db::queries::set_setting(pool, invocation.text("key"), invocation.text("value"));
  return app::answer_null();
}

}  // namespace quenlow::commands::settings
