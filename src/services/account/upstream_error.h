// The user-facing text of a failed answer from the account server. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenlow::services::account {

// The text of a failed answer: the body's "error" member when the body is a JSON object whose
// "error" is a string, else the status's fixed text, else "服务端返回 {status}: {body}".
std::string map_upstream_error(std::uint16_t status, std::string_view body);

}  // namespace quenlow::services::account
