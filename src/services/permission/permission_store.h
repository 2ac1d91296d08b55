// The user's stored permission answers: rows of `tool_permissions`, only ever inserted.
#pragma once

#include <string_view>

namespace quenlow::db {
class Pool;
}

namespace quenlow::services::permission {

// True when the chat holds an "allow" row with always_allow 1 for the tool (exact names).
// Any failure, the pool's included, answers false. Any thread.
bool has_always_allow(const db::Pool& pool, std::string_view chat_id,
                      std::string_view tool_name) noexcept;

// Inserts one answer ("allow" or "deny") with a new random id and datetime('now').
// Throws db::Error unchanged. Any thread.
void record_tool_permission(const db::Pool& pool, std::string_view chat_id,
                            std::string_view tool_name, std::string_view decision,
                            bool always_allow);

}  // namespace quenlow::services::permission
