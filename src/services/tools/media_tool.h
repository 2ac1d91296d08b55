// The part the three media tools share: the model check, the request through the account
// client of the call's context, and the choice between the content and the list text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "services/media/media_request.h"
#include "services/tools/tool_context.h"

namespace quenlow::services::tools {

// The two success texts of a tool: made of the model's content, or of the numbered addresses.
struct MediaTexts {
  std::function<std::string(const std::string& content)> content;
  std::function<std::string(const std::string& numbered)> list;
};

// Fails with the kind's no-model text when `model` is empty (nothing else is checked first).
void require_media_model(media::MediaKind kind, std::string_view model);

// Sends `body` for `kind` with the context's session, events and cancellation, and answers the
// matching success text; throws ToolError with the failure's text.
std::string run_media_request(const ToolContext& context, media::MediaKind kind,
                              media::MediaBody body, const MediaTexts& texts);

}  // namespace quenlow::services::tools
