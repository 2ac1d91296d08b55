// What the reflection model reads: the recent conversation of a workspace and the prompt around
// it and the two memory texts.
#pragma once

#include <string>
#include <string_view>

#include "db/pool.h"

namespace quenlow::services::reflection {

// `workspace` with every "\" turned into "/" and the trailing "/" removed. Pure.
std::string normalise_workspace(std::string_view workspace);

// The latest messages of the 5 most recently updated chats of `workspace` (their `work_dir`,
// normalised alike, equal byte for byte), latest first: per chat "## 会话：{title}（{updated}）",
// then of its last 6 messages those of role "user" ("用户") or "assistant" ("AI") with some
// text, each as "{label}：{first 800 characters}", then an empty line. Throws db::Error.
// Blocking; any thread.
std::string recent_conversation(const db::Pool& pool, std::string_view workspace);

// The reflection prompt. Pure.
std::string reflection_prompt(std::string_view memory, std::string_view profile,
                              std::string_view conversation);

}  // namespace quenlow::services::reflection
