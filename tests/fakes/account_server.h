// The account server's answers as script data: streamed inference answers built from
// chat-completion deltas, whole answers, error statuses, refresh replies, embeddings made from
// the request's texts, and the media endpoints' answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_server.h"
#include "fakes/script.h"

namespace quenlow::fakes::account {

inline constexpr const char* kInferencePath = "/api/inference/chat";
inline constexpr const char* kRefreshPath = "/api/auth/refresh";
inline constexpr const char* kEmbeddingsPath = "/api/inference/embeddings";
inline constexpr const char* kChatCompletionsPath = "/v1/chat/completions";  // images, video
inline constexpr const char* kMusicPath = "/v1/music/generations";
inline constexpr const char* kAppLatestPath = "/api/app/latest";  // the update manifest

// Event payloads of a streamed answer (JSON texts, without "data: ").
std::string content_delta(std::string_view text);
std::string reasoning_delta(std::string_view text);
// {"choices":[{"delta":{"tool_calls":[{"index","id"?,"function":{"name"?,"arguments"}}]}}]}
std::string tool_call_delta(std::uint64_t index, std::string_view id, std::string_view name,
                            std::string_view arguments);
std::string finish_event(std::string_view reason);
std::string usage_event(std::uint32_t prompt_tokens, std::uint32_t completion_tokens);
std::string error_event(std::string_view message);

// A streamed answer: one "data: …\n\n" write per payload, then "data: [DONE]\n\n".
ScriptedResponse streamed(const std::vector<std::string>& payloads,
                          std::chrono::milliseconds gap = {});

// A streamed text answer: one content delta per text, the finish reason, and the usage when
// given.
ScriptedResponse text_answer(const std::vector<std::string>& texts,
                             std::string_view finish = "stop",
                             std::optional<std::pair<std::uint32_t, std::uint32_t>> usage = {});

// A whole (not streamed) chat-completion answer.
ScriptedResponse whole_answer(std::string_view content, std::string_view finish = "stop",
                              std::optional<std::pair<std::uint32_t, std::uint32_t>> usage = {});

// A whole answer whose "content" is `content` as it is (a string, a list of parts, null…).
ScriptedResponse whole_answer_with(const nlohmann::json& content);

// One element of a whole answer's "tool_calls": {"function": {"arguments", "name"}, "id", "type"}.
nlohmann::json whole_tool_call(std::string_view id, std::string_view name,
                               std::string_view arguments);
// A whole answer whose message holds `content` and calls `calls`, finish reason "tool_calls".
ScriptedResponse whole_tool_calls(const std::vector<nlohmann::json>& calls,
                                  std::string_view content = "");

// An error status with a JSON {"error": message} body, or a plain body when `message` is none.
ScriptedResponse status_answer(int status, std::optional<std::string> message = {});

// A refresh reply {"data": {"token", "refreshToken"?}}.
ScriptedResponse refresh_answer(std::string_view token,
                                std::optional<std::string> refresh_token = {});

// The response with the "x-resolved-model" header a smart tier answers with.
ScriptedResponse with_resolved_model(ScriptedResponse response, std::string model);

// The vector the embeddings route gives `text`: a bag of its words hashed into `dimensions`
// signed counts (a word is a run of ASCII letters, digits and "_", case folded, or of non-ASCII
// bytes), so texts that share words point the same way. Whole numbers, so they pass through
// JSON exactly; never all zero.
std::vector<float> fake_embedding(std::string_view text, std::size_t dimensions);

// The embeddings route's answer, made from each request:
// {"data":[{"embedding":[…],"index":i,"object":"embedding"}…],"model":…} with fake_embedding
// of every text of "input" in order; 400 {"error":…} for a body without a string array "input".
ScriptedResponse embeddings_answer(std::size_t dimensions = 16);

// {"data":[{"url":…}…]}, the shape an image answer takes.
ScriptedResponse image_urls_answer(const std::vector<std::string>& urls);

// Queues `response` on the inference, refresh, embeddings, chat-completions (images and video)
// or music route.
void add_inference(FakeServer& server, ScriptedResponse response);
// Queues a whole chat-completion answer with `content` on the inference route: the route of
// the requests sent without streaming (knowledge generation, reflection).
void add_completion(FakeServer& server, std::string_view content);
// The prompt of a recorded request sent without streaming: its first message's "content".
std::string completion_prompt(const RecordedRequest& request);
// Answers the requests for a chat's title (the first message of a chat sends one in the
// background; its naming prompt holds kTitleMark) with `response`, ahead of the conversation's
// answers, so they never take a conversation's queued answer.
inline constexpr const char* kTitleMark = "任务命名助手";
void add_title(FakeServer& server, ScriptedResponse response);
void add_refresh(FakeServer& server, ScriptedResponse response);
void add_embeddings(FakeServer& server, ScriptedResponse response);
void add_media(FakeServer& server, ScriptedResponse response);
void add_music(FakeServer& server, ScriptedResponse response);

// The update manifest {"version", "notes", "pub_date", "platforms": {platform: {"url",
// "signature"}}}, `signature` being the signature file's text (sent as its base64).
nlohmann::json update_manifest(std::string_view version, std::string_view url,
                               std::string_view signature, std::string_view notes = "",
                               std::string_view platform = "linux-x86_64");
// Queues `response` on the manifest route.
void add_app_latest(FakeServer& server, ScriptedResponse response);

}  // namespace quenlow::fakes::account
