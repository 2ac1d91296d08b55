/*
 * Builds the answers a fake account server gives to chat, embedding, image, token refresh and
 * update requests, and registers them on a FakeServer. The event builders return single JSON
 * payloads as strings; streamed turns a list of them into one event-stream response, while the
 * whole_ builders put a complete answer in one JSON body. The add_ functions then tie a response
 * to a method and path. Embeddings are the exception to fixed bodies: they are computed from each
 * request's own texts.
 */
#include "fakes/account_server.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <utility>

namespace quenlow::fakes::account {
namespace {

// The extra braces make "choices" an array of one object: content_delta("hi") gives
// {"choices":[{"delta":{"content":"hi"},"index":0}]}.
std::string delta_event(nlohmann::json delta) {
  return nlohmann::json{{"choices", {{{"index", 0}, {"delta", std::move(delta)}}}}}.dump();
}

// FNV-1a, 64 bits.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and would
    // change the upper bits of the hash as well.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Bytes from 0x80 up count as word bytes, so a UTF-8 character is never split. Chinese text
// therefore forms one word up to the next ASCII space or punctuation mark.
bool is_word_byte(unsigned char c) {
  return std::isalnum(c) != 0 || c == '_' || c >= 0x80;
}

ScriptedResponse embeddings_for(const RecordedRequest& request, std::size_t dimensions) {
  const nlohmann::json* input = nullptr;
  if (request.json && request.json->is_object() && request.json->contains("input")) {
    input = &(*request.json)["input"];
  }
  // An empty array passes, since all_of holds for no elements, and is answered with 200 and empty
  // data. One number among the strings turns the whole request into a 400.
  if (input == nullptr || !input->is_array() ||
      !std::all_of(input->begin(), input->end(), [](const auto& v) { return v.is_string(); })) {
    return status_answer(400, "input must be an array of strings");
  }
  nlohmann::json data = nlohmann::json::array();
  for (std::size_t index = 0; index < input->size(); ++index) {
    data.push_back({{"embedding", fake_embedding((*input)[index].get<std::string>(), dimensions)},
                    {"index", index},
                    {"object", "embedding"}});
  }
  nlohmann::json body{{"data", std::move(data)}, {"model", "jina-embeddings-v4"}};
  // request.json can be dereferenced here because input was found inside it. The request's model
  // is echoed, and the name above stands only when none was sent.
  if (request.json->contains("model")) body["model"] = (*request.json)["model"];
  return ScriptedResponse::json(200, body.dump());
}

nlohmann::json usage_value(std::pair<std::uint32_t, std::uint32_t> usage) {
  return {{"prompt_tokens", usage.first}, {"completion_tokens", usage.second}};
}

}  // namespace

std::string content_delta(std::string_view text) {
  return delta_event({{"content", text}});
}

std::string reasoning_delta(std::string_view text) {
  return delta_event({{"reasoning_content", text}});
}

// Empty ids and names are left out, not sent as empty strings. A call can thus be streamed in
// pieces: the first carries id and name, later ones only more arguments under the same index.
std::string tool_call_delta(std::uint64_t index, std::string_view id, std::string_view name,
                            std::string_view arguments) {
  nlohmann::json function{{"arguments", arguments}};
  if (!name.empty()) function["name"] = name;
  nlohmann::json call{{"index", index}, {"function", std::move(function)}};
  if (!id.empty()) call["id"] = id;
  return delta_event({{"tool_calls", nlohmann::json::array({std::move(call)})}});
}

std::string finish_event(std::string_view reason) {
  return nlohmann::json{
      {"choices", {{{"index", 0}, {"delta", nlohmann::json::object()}, {"finish_reason", reason}}}}}
      .dump();
}

// The choices array is empty, so a reader that takes the first choice of every event would fail on
// this one.
std::string usage_event(std::uint32_t prompt_tokens, std::uint32_t completion_tokens) {
  return nlohmann::json{{"choices", nlohmann::json::array()},
                        {"usage", usage_value({prompt_tokens, completion_tokens})}}
      .dump();
}

std::string error_event(std::string_view message) {
  return nlohmann::json{{"error", {{"message", message}}}}.dump();
}

ScriptedResponse streamed(const std::vector<std::string>& payloads, std::chrono::milliseconds gap) {
  return ScriptedResponse::sse(payloads, gap);
}

// The order is the texts, the finish event, then usage if given: two texts with usage make four
// payloads.
ScriptedResponse text_answer(const std::vector<std::string>& texts, std::string_view finish,
                             std::optional<std::pair<std::uint32_t, std::uint32_t>> usage) {
  std::vector<std::string> payloads;
  for (const std::string& text : texts) payloads.push_back(content_delta(text));
  payloads.push_back(finish_event(finish));
  if (usage) payloads.push_back(usage_event(usage->first, usage->second));
  return streamed(payloads);
}

ScriptedResponse whole_answer(std::string_view content, std::string_view finish,
                              std::optional<std::pair<std::uint32_t, std::uint32_t>> usage) {
  nlohmann::json body{{"choices",
                       {{{"index", 0},
                         {"message", {{"role", "assistant"}, {"content", content}}},
                         {"finish_reason", finish}}}}};
  if (usage) body["usage"] = usage_value(*usage);
  return ScriptedResponse::json(200, body.dump());
}

nlohmann::json whole_tool_call(std::string_view id, std::string_view name,
                               std::string_view arguments) {
  return {
      {"function", {{"arguments", arguments}, {"name", name}}}, {"id", id}, {"type", "function"}};
}

// The finish reason is fixed to "tool_calls"; the calls are expected in the shape whole_tool_call
// builds.
ScriptedResponse whole_tool_calls(const std::vector<nlohmann::json>& calls,
                                  std::string_view content) {
  const nlohmann::json message{
      {"role", "assistant"}, {"content", content}, {"tool_calls", nlohmann::json(calls)}};
  const nlohmann::json body{
      {"choices", {{{"index", 0}, {"message", message}, {"finish_reason", "tool_calls"}}}}};
  return ScriptedResponse::json(200, body.dump());
}

// Takes content as any JSON value, such as an array of parts, where whole_answer takes only text.
// No finish_reason is set.
ScriptedResponse whole_answer_with(const nlohmann::json& content) {
  const nlohmann::json body{
      {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}};
  return ScriptedResponse::json(200, body.dump());
}

// Without a message the body is plain text that does not parse as JSON. With one, "error" is a
// string, unlike in error_event, where it is an object holding "message".
ScriptedResponse status_answer(int status, std::optional<std::string> message) {
  if (!message) return ScriptedResponse::text(status, "upstream failure");
  return ScriptedResponse::json(status, nlohmann::json{{"error", *message}}.dump());
}

// Without a refresh token the key is absent rather than null.
ScriptedResponse refresh_answer(std::string_view token, std::optional<std::string> refresh_token) {
  nlohmann::json data{{"token", token}};
  if (refresh_token) data["refreshToken"] = *refresh_token;
  return ScriptedResponse::json(200, nlohmann::json{{"data", std::move(data)}}.dump());
}

ScriptedResponse with_resolved_model(ScriptedResponse response, std::string model) {
  response.headers.emplace_back("x-resolved-model", std::move(model));
  return response;
}

// Hashes each word to a slot and adds 1 or -1 there, so equal words always meet and their order
// does not matter: "Hi hi" leaves one slot at 2 or -2. The result is not scaled to unit length,
// and a dimension count of 0 is raised to 1.
std::vector<float> fake_embedding(std::string_view text, std::size_t dimensions) {
  std::vector<float> vector(std::max<std::size_t>(dimensions, 1), 0.0f);
  std::string word;
  auto count_word = [&] {
    if (word.empty()) return;
    const std::uint64_t hash = fnv1a(word);
    // The remainder picks the slot and the top bit the sign, so two different words that share a
    // slot may also cancel out.
    vector[hash % vector.size()] += (hash >> 63) != 0 ? -1.0f : 1.0f;
    word.clear();
  };
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_word_byte(byte)) {
      // Only ASCII letters are lowered; the bytes of a longer UTF-8 character are kept as they
      // are.
      word.push_back(byte < 0x80 ? static_cast<char>(std::tolower(byte)) : c);
    } else {
      count_word();
    }
  }
  // The last word has no separator after it to trigger the count.
  count_word();
  // Text without words, or words that cancel out, would leave a zero vector, for which cosine
  // similarity is undefined; one slot chosen by the whole text prevents that.
  if (std::all_of(vector.begin(), vector.end(), [](float v) { return v == 0.0f; })) {
    vector[fnv1a(text) % vector.size()] = 1.0f;
  }
  return vector;
}

ScriptedResponse embeddings_answer(std::size_t dimensions) {
  ScriptedResponse response = ScriptedResponse::json(200, "{}");
  // The callback runs after this function has returned, so it captures dimensions by value.
  response.respond = [dimensions](const RecordedRequest& request) {
    return embeddings_for(request, dimensions);
  };
  return response;
}

ScriptedResponse image_urls_answer(const std::vector<std::string>& urls) {
  nlohmann::json data = nlohmann::json::array();
  for (const std::string& url : urls) data.push_back({{"url", url}});
  return ScriptedResponse::json(200, nlohmann::json{{"data", std::move(data)}}.dump());
}

void add_embeddings(FakeServer& server, ScriptedResponse response) {
  server.add("POST", kEmbeddingsPath, std::move(response));
}

void add_media(FakeServer& server, ScriptedResponse response) {
  server.add("POST", kChatCompletionsPath, std::move(response));
}

void add_music(FakeServer& server, ScriptedResponse response) {
  server.add("POST", kMusicPath, std::move(response));
}

void add_inference(FakeServer& server, ScriptedResponse response) {
  server.add("POST", kInferencePath, std::move(response));
}

void add_completion(FakeServer& server, std::string_view content) {
  add_inference(server, whole_answer(content));
}

// Returns the first message's content, or an empty string if the body is not JSON, has no such
// message or holds content that is not a string. The contains check comes first because at()
// throws on a missing path.
std::string completion_prompt(const RecordedRequest& request) {
  if (!request.json) return {};
  const nlohmann::json::json_pointer pointer("/messages/0/content");
  if (!request.json->contains(pointer) || !request.json->at(pointer).is_string()) return {};
  return request.json->at(pointer).get<std::string>();
}

// Title requests share method and path with add_inference, so the route carries kTitleMark to tell
// them apart.
void add_title(FakeServer& server, ScriptedResponse response) {
  server.add_route({"POST", kInferencePath, {std::move(response)}, true, {kTitleMark}});
}

void add_refresh(FakeServer& server, ScriptedResponse response) {
  server.add("POST", kRefreshPath, std::move(response));
}

// The signature is passed as the raw text of the signature file and is base64-encoded here as a
// whole; callers must not encode it first.
nlohmann::json update_manifest(std::string_view version, std::string_view url,
                               std::string_view signature, std::string_view notes,
                               std::string_view platform) {
  std::string encoded(sodium_base64_encoded_len(signature.size(), sodium_base64_VARIANT_ORIGINAL),
                      '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The length from sodium counts the closing NUL, which must not reach the JSON: 3 bytes give a
  // length of 5, of which 4 characters are kept.
  encoded.resize(encoded.size() - 1);
  return {{"version", version},
          {"notes", notes},
          {"pub_date", "2026-12-01T08:00:00Z"},
          {"platforms", {{std::string(platform), {{"url", url}, {"signature", encoded}}}}}};
}

void add_app_latest(FakeServer& server, ScriptedResponse response) {
  server.add("GET", kAppLatestPath, std::move(response));
}

}  // namespace quenlow::fakes::account
