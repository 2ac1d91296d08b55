#include "fakes/account_server.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace quenlow::fakes::account {
namespace {

std::string delta_event(nlohmann::json delta) {
  return nlohmann::json{{"choices", {{{"index", 0}, {"delta", std::move(delta)}}}}}.dump();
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

ScriptedResponse status_answer(int status, std::optional<std::string> message) {
  if (!message) return ScriptedResponse::text(status, "upstream failure");
  return ScriptedResponse::json(status, nlohmann::json{{"error", *message}}.dump());
}

ScriptedResponse refresh_answer(std::string_view token, std::optional<std::string> refresh_token) {
  nlohmann::json data{{"token", token}};
  if (refresh_token) data["refreshToken"] = *refresh_token;
  return ScriptedResponse::json(200, nlohmann::json{{"data", std::move(data)}}.dump());
}

ScriptedResponse with_resolved_model(ScriptedResponse response, std::string model) {
  response.headers.emplace_back("x-resolved-model", std::move(model));
  return response;
}

void add_inference(FakeServer& server, ScriptedResponse response) {
  server.add("POST", kInferencePath, std::move(response));
}

void add_refresh(FakeServer& server, ScriptedResponse response) {
  server.add("POST", kRefreshPath, std::move(response));
}

}  // namespace quenlow::fakes::account
