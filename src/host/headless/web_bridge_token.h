// The browser bridge's secret: a fresh random token per start, and its comparison.
#pragma once

#include <string>
#include <string_view>

namespace quenlow::host::headless {

// 32 random bytes from the kernel as 64 lower-case hex digits. Throws std::runtime_error when
// the kernel gives no randomness.
std::string make_bridge_token();

// Equality whose time depends only on the lengths, not on where the texts differ.
bool same_token(std::string_view given, std::string_view expected);

}  // namespace quenlow::host::headless
