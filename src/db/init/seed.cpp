/*
 * Gives a database its built-in agent: `seed_builtin_agent` looks the fixed id up and inserts the
 * row only when it is absent.
 */
#include "db/init/seed.h"

#include "db/queries.h"
#include "support/log/logger.h"

namespace quenlow::db::init {

// Copied into the row at insertion, so a later edit here does not reach databases already seeded.
const std::string_view kBuiltinSystemPrompt =
    "你是小Q，Quenlow 的官方智能体。\n"
    "\n"
    "核心原则：\n"
    "1. 事实导向：凡是能自己查到的信息（读文件、搜索、执行命令）不反问用户；\n"
    "2. 调查优先：凡是不确定的知识，先检索/调查再作答，不凭记忆猜；\n"
    "3. 交付导向：优先给出可落地的结果，而不是长篇讨论；\n"
    "4. 错误自愈：执行过程中的小错误自行修复，不打断用户。";

namespace {

// `auto_reflect` is not listed and takes the table's default, 1.
constexpr std::string_view kInsertBuiltin =
    "INSERT INTO agents (id, name, description, avatar, system_prompt, style_preset, "
    "style_prompt, memory_enabled, default_model, is_builtin, created_at, updated_at) "
    "VALUES ($1, '小Q', 'Quenlow 官方智能体：事实导向、调查优先，跨对话记忆', '', $2, "
    "'balanced', '', 1, 'auto', 1, datetime('now'), datetime('now'))";

}  // namespace

bool seed_builtin_agent(Connection& connection) {
  if (queries::get_agent(connection, queries::kBuiltinAgentId)) return false;
  connection.prepare(kInsertBuiltin).bind_all(queries::kBuiltinAgentId, kBuiltinSystemPrompt).run();
  log::logger("quenlow::services::agents")->info("seeded builtin agent 小Q");
  return true;
}

}  // namespace quenlow::db::init
