// The built-in agent `builtin-xiaoq`, inserted when the `agents` table lacks it.
#pragma once

#include <string_view>

#include "db/connection.h"

namespace quenlow::db::init {

// The built-in agent's system prompt (seven lines, no line feed after the last).
extern const std::string_view kBuiltinSystemPrompt;

// Inserts the built-in agent unless a row of its id exists (an existing row is never changed)
// and logs "seeded builtin agent 小Q"; returns whether it inserted. Throws db::Error.
bool seed_builtin_agent(Connection& connection);

}  // namespace quenlow::db::init
