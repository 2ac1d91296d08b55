// Addresses on the account server. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quenlow::services::account {

// The inference endpoint: chat completions, streamed or whole.
inline constexpr std::string_view kInferenceChatPath = "/api/inference/chat";

// `base_url` with every trailing "/" removed, then `path` (which starts with "/").
std::string account_url(std::string_view base_url, std::string_view path);

}  // namespace quenlow::services::account
