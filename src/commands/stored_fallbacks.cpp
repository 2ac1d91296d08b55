/*
 * Settles the model and the working folder of a chat call from what the call or chat gives, then
 * from the database, then from a fixed last choice. The two reading helpers turn an exception into
 * a warning and an empty optional, so the choosing functions treat a failed read like a missing
 * row.
 */
#include "commands/stored_fallbacks.h"

#include <exception>

#include "commands/chat_state.h"
#include "db/bound_workspace.h"
#include "db/pool.h"
#include "db/queries.h"
#include "support/log/logger.h"

namespace quenlow::commands::chat {
namespace {

constexpr const char* kFallbackModel = "deepseek-v4-flash";

void warn_unread(std::string_view what, const std::exception& error) {
  log::logger("quenlow::commands::chat")
      ->warn("{} not read, taken as none: {}", what, error.what());
}

std::optional<std::string> bound_workspace_or_none(db::Pool& pool) {
  try {
    return db::queries::bound_workspace(pool);
  } catch (const std::exception& error) {
    warn_unread("the bound workspace", error);
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> setting_or_none(db::Pool& pool, std::string_view key) {
  try {
    // Only exceptions become none; a stored empty text is returned as it is.
    return db::queries::get_setting(pool, key);
  } catch (const std::exception& error) {
    warn_unread("the setting " + std::string(key), error);
    return std::nullopt;
  }
}

std::string model_or_default(db::Pool& pool, const std::optional<std::string>& given) {
  // The stored default is read on every call, also when `given` decides.
  const std::optional<std::string> stored = setting_or_none(pool, "default_model");
  if (given && !given->empty()) return *given;
  // Only a missing value gives way to the constant: with `given` empty and "" stored, the result
  // is "".
  return stored.value_or(kFallbackModel);
}

std::filesystem::path chat_folder(db::Pool& pool, const std::optional<db::Chat>& chat) {
  // An empty but present `work_dir` settles the matter here and does not fall through to the bound
  // workspace; only a missing chat or folder does.
  if (chat && chat->work_dir) {
    return chat->work_dir->empty() ? current_dir_or_empty()
                                   : std::filesystem::path(*chat->work_dir);
  }
  std::optional<std::string> bound = bound_workspace_or_none(pool);
  if (bound) return *bound;
  return current_dir_or_empty();
}

}  // namespace quenlow::commands::chat
