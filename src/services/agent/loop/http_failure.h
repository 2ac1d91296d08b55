// The one mapping of a failed exchange with the account server: an interruption of the run, or
// the text the run fails with.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "support/runtime/cancellation.h"

namespace quenlow::services::agent {

// None when the exchange ended because the run was cancelled (the HTTP client or the account
// client reports a cancellation, or the run's token has fired): the run then ends as
// interrupted. Otherwise `prefix` followed by the error's text.
std::optional<std::string> failure_text(const std::exception& error,
                                        const runtime::CancellationToken& token,
                                        std::string_view prefix = {});

}  // namespace quenlow::services::agent
