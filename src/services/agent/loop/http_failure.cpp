/*
 * Tells a cancelled exchange from a failed one by the run's token and the exception's dynamic
 * type, which lets callers catch a general exception and still decide correctly.
 */
#include "services/agent/loop/http_failure.h"

#include "services/account/account_client.h"
#include "support/http/error.h"

namespace quenlow::services::agent {

std::optional<std::string> failure_text(const std::exception& error,
                                        const runtime::CancellationToken& token,
                                        std::string_view prefix) {
  const auto* http_error = dynamic_cast<const http::Error*>(&error);
  const auto* account_error = dynamic_cast<const account::AccountError*>(&error);
  // Once the token has fired, an error of whatever type counts as an interruption.
  if (token.is_cancelled() || (http_error && http_error->is_cancelled()) ||
      (account_error && account_error->is_cancelled())) {
    return std::nullopt;
  }
  return std::string(prefix) + error.what();
}

}  // namespace quenlow::services::agent
