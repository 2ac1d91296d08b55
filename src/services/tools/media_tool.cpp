/*
 * Checks that a media model is set and runs a media request, turning its outcome into the tool's
 * text. Content in the answer wins over its addresses, which are numbered only when there is none.
 * A MediaError becomes a ToolError with the same message; other exceptions pass through.
 */
#include "services/tools/media_tool.h"

#include "services/account/account_client.h"
#include "services/tools/tool.h"

namespace quenlow::services::tools {

void require_media_model(media::MediaKind kind, std::string_view model) {
  if (model.empty()) throw ToolError(std::string(media::media_spec(kind).no_model));
}

std::string run_media_request(const ToolContext& context, media::MediaKind kind,
                              media::MediaBody body, const MediaTexts& texts) {
  const account::AccountClient client(context.server_auth, nullptr, context.app.emit);
  try {
    const media::MediaAnswer answer =
        media::request_media(client, kind, std::move(body), context.cancel);
    if (answer.content) return texts.content(*answer.content);
    return texts.list(media::number_lines(answer.urls));
  } catch (const media::MediaError& error) {
    throw ToolError(error.what());
  }
}

}  // namespace quenlow::services::tools
