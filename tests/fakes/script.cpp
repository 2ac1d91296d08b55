/*
 * Builds scripted responses and queues them on routes, with json going through text and sse making
 * one chunked write per payload.
 */
#include "fakes/script.h"

namespace quenlow::fakes {

ScriptedResponse ScriptedResponse::text(int status, std::string body, std::string content_type) {
  ScriptedResponse response;
  response.status = status;
  response.headers.emplace_back("Content-Type", std::move(content_type));
  response.body = std::move(body);
  return response;
}

ScriptedResponse ScriptedResponse::json(int status, std::string json_text) {
  return text(status, std::move(json_text), "application/json");
}

ScriptedResponse ScriptedResponse::sse(const std::vector<std::string>& payloads,
                                       std::chrono::milliseconds gap, bool done) {
  ScriptedResponse response;
  response.headers.emplace_back("Content-Type", "text/event-stream");
  response.headers.emplace_back("Cache-Control", "no-cache");
  for (const std::string& payload : payloads) {
    // The blank line ends the event: the payload `{}` goes out as `data: {}` and two newlines. The
    // gap is waited before every write, the first included.
    response.writes.push_back({"data: " + payload + "\n\n", gap, {}});
  }
  if (done) response.writes.push_back({"data: [DONE]\n\n", gap, {}});
  return response;
}

Script& Script::add(const std::string& method, const std::string& path, ScriptedResponse response) {
  for (Route& route : routes) {
    // A route with body_contains is passed over, so a plain response never joins the queue of a
    // more specific route.
    if (route.method == method && route.path == path && route.body_contains.empty()) {
      route.responses.push_back(std::move(response));
      return *this;
    }
  }
  routes.push_back({method, path, {std::move(response)}, true, {}});
  return *this;
}

}  // namespace quenlow::fakes
