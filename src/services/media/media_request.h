// What the three media tools share: the per-kind texts and endpoints, one request to the
// account server and the reading of its answer, the answer excerpt and the helpers of the
// tools' texts. No state; any thread.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/chat_completion_request.h"
#include "support/json/value.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::account {
class AccountClient;
}

namespace quenlow::services::media {

enum class MediaKind { kImage, kMusic, kVideo };

inline constexpr std::string_view kChatCompletionsPath = "/v1/chat/completions";
inline constexpr std::string_view kMusicGenerationsPath = "/v1/music/generations";
inline constexpr std::chrono::milliseconds kMediaConnectTimeout{10'000};
// The raw answer shown in the no-address text is cut to this many bytes.
inline constexpr std::size_t kExcerptBytes = 1500;

// The fixed values of one kind.
struct MediaSpec {
  std::string_view path;                           // on the account server
  std::chrono::milliseconds total_timeout;         // generation can take minutes
  std::span<const std::string_view> answer_paths;  // JSON pointers, in the order they are read
  std::string_view no_model;                       // the texts of its failures
  std::string_view no_session;
  std::string_view send_failed;  // followed by the HTTP client's text
  std::string_view unreadable;   // followed by the reader's text
  std::string_view no_address;   // followed by the answer excerpt
};

const MediaSpec& media_spec(MediaKind kind);

// A call's failure; what() is the tool's error text.
class MediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a successful answer gives: the model's own content when it is not blank (the addresses
// are then not read), else the addresses found under the kind's paths (never empty).
struct MediaAnswer {
  std::optional<std::string> content;
  std::vector<std::string> urls;
};

// An image or video prompt: sent as a chat-completion request through the inference client.
struct ChatMedia {
  std::string model;
  std::string content;  // the one user message
};

// What a media request sends: a chat-completion prompt, or the music endpoint's own body
// (compact JSON, keys in byte order).
using MediaBody = std::variant<ChatMedia, std::string>;

// Sends `body` to the kind's endpoint through the account client (bearer, exactly one attempt:
// no refresh after a 401, connect 10 s, the kind's total time-out, the caller's token) and
// reads the answer. Throws MediaError with the kind's texts: signed out, not sent, unreadable
// 2xx answer, `account::map_upstream_error` of any other status and body, no address.
// Blocking; any thread.
MediaAnswer request_media(const account::AccountClient& client, MediaKind kind, MediaBody body,
                          const runtime::CancellationToken& cancel = {});

// {"max_tokens":4096,"messages":[{"content","role":"user"}],"model","stream":false,
// "temperature":1.0} over `messages` (the prompt's one user message).
records::ChatCompletionRequest chat_media_request(const records::Conversation& messages,
                                                  std::string_view model);
// Its compact body for `content`.
std::string chat_media_body(std::string_view model, std::string_view content);

// The non-blank string at "/choices/0/message/content", unchanged.
std::optional<std::string> answer_content(const json::Value& answer);

// The texts under each path in order: a non-empty string; of an array, every string element
// and every object element's string "url" (empty ones too). Nothing is de-duplicated.
std::vector<std::string> collect_media_urls(const json::Value& answer,
                                            std::span<const std::string_view> paths);

// The answer as compact JSON, cut to at most 1 500 bytes on a character boundary.
std::string raw_response_excerpt(const json::Value& answer);

// "1. a\n2. b": each text after its number from 1, joined by line feeds.
std::string number_lines(const std::vector<std::string>& texts);

// `text` without the "." and "。" at its end; nothing else is removed.
std::string strip_trailing_full_stops(std::string_view text);

}  // namespace quenlow::services::media
