// How the loop treats failed answers: the text of an error reported inside a stream, the note
// the model gets before a retry, and which statuses are retried. Pure; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quenlow::services::agent {

// The text of an error reported inside a stream: crowded, out of quota, or the message itself
// (case-sensitive substring tests).
std::string classify_stream_error(std::string_view message);

// The note the model gets before a failed request is retried.
std::string upstream_retry_note(std::string_view text);

// Statuses retried while the run's failures in a row stay below kUpstreamFailureLimit.
bool is_retried_status(int status);

inline constexpr std::uint32_t kUpstreamFailureLimit = 3;

// The longest wait a retried status's Retry-After gets; a server that asks for more is not
// retried.
inline constexpr std::chrono::seconds kRetryAfterCap{60};

}  // namespace quenlow::services::agent
