// The data a fake server answers from: per method and path, a queue of scripted responses.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/recorded_request.h"

namespace quenlow::fakes {

// One flushed piece of a chunked body.
struct BodyWrite {
  std::string data;
  std::chrono::milliseconds delay{0};  // waited before the write
  std::string gate;                    // when set, held before the write until release(gate)
};

struct ScriptedResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // "Content-Type" included
  std::string body;                    // the whole body, sent with a Content-Length
  std::vector<BodyWrite> writes;       // when not empty: a chunked body, one chunk per write
  std::chrono::milliseconds delay{0};  // waited before the head
  std::string gate;                    // when set, held before the head until release(gate)
  bool compress = false;  // let the server gzip a whole body when the client accepts it
  bool cut_off = false;   // after the writes, drop the connection without ending the body
  // When set, the response sent is the one this makes of the request (after `delay` and
  // `gate`); the fields above are then only the route's placeholder.
  std::function<ScriptedResponse(const RecordedRequest&)> respond;

  // A whole-body response with the given content type.
  static ScriptedResponse text(int status, std::string body,
                               std::string content_type = "text/plain; charset=utf-8");
  static ScriptedResponse json(int status, std::string json_text);
  // A "text/event-stream" body: each payload becomes one write "data: {payload}\n\n",
  // `gap` apart, followed by "data: [DONE]\n\n" when `done` is set.
  static ScriptedResponse sse(const std::vector<std::string>& payloads,
                              std::chrono::milliseconds gap = {}, bool done = true);
};

struct Route {
  std::string method;                       // "GET", "POST", ...
  std::string path;                         // without the query
  std::vector<ScriptedResponse> responses;  // served in order
  bool repeat_last = true;                  // once the queue is spent, keep serving the last one
  // Texts the request body must all contain for this route to answer; routes of the same method
  // and path are tried in script order, so a specific one goes before a general one.
  std::vector<std::string> body_contains;
};

struct Script {
  std::vector<Route> routes;

  // Appends `response` to the queue of method + path, the route without `body_contains`
  // (creating it).
  Script& add(const std::string& method, const std::string& path, ScriptedResponse response);
};

}  // namespace quenlow::fakes
