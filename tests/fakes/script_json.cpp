/*
 * Turns a JSON document into a Script, and a recorded request back into JSON. load_script reads
 * and parses the file, script_from_json walks the routes, and each route reads its responses in
 * order. A `where` path grows on the way down, so an error names the spot in the document. One
 * WorkflowStore is made per document and handed down to every response that names a store
 * operation.
 */
#include "fakes/script_json.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "fakes/account_server.h"
#include "fakes/workflow_store.h"

namespace quenlow::fakes {
namespace {

// Being noreturn lets callers use it as a guard: what follows a check may rely on the checked
// shape, and get needs no return after its catch.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw std::runtime_error("fake script: " + where + ": " + what);
}

// Refuses a misspelt key instead of ignoring it: `delay` in a response gives "fake script:
// routes[0].responses[2]: unknown key `delay`". It also proves the value is an object, which the
// lookups by key after it need.
void check_keys(const nlohmann::json& object, const std::string& where,
                std::initializer_list<std::string_view> known) {
  if (!object.is_object()) fail(where, "expected an object");
  for (const auto& item : object.items()) {
    bool found = false;
    for (std::string_view key : known) found = found || key == item.key();
    if (!found) fail(where, "unknown key `" + item.key() + "`");
  }
}

// Only an absent key gives the fallback. A key that is present with null, or with a value the
// library cannot convert to T, ends in fail.
template <typename T>
T get(const nlohmann::json& object, const char* key, const std::string& where, T fallback) {
  const auto found = object.find(key);
  if (found == object.end()) return fallback;
  try {
    return found->get<T>();
  } catch (const nlohmann::json::exception&) {
    fail(where + "." + key, "wrong type");
  }
}

std::chrono::milliseconds get_ms(const nlohmann::json& object, const char* key,
                                 const std::string& where) {
  return std::chrono::milliseconds(get<int64_t>(object, key, where, 0));
}

// Takes two forms. An object is the short one, but it cannot repeat a name or keep the order of
// the script; an array of [name, value] pairs does both.
std::vector<std::pair<std::string, std::string>> read_headers(const nlohmann::json& value,
                                                              const std::string& where) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (value.is_object()) {
    for (const auto& item : value.items()) {
      if (!item.value().is_string()) fail(where + "." + item.key(), "expected a string");
      headers.emplace_back(item.key(), item.value().get<std::string>());
    }
    return headers;
  }
  if (!value.is_array()) fail(where, "expected an object or an array of [name, value]");
  for (const auto& pair : value) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      fail(where, "expected [name, value] pairs of strings");
    }
    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return headers;
}

BodyWrite read_write(const nlohmann::json& value, const std::string& where) {
  check_keys(value, where, {"data", "delay_ms", "gate"});
  return {get<std::string>(value, "data", where, ""), get_ms(value, "delay_ms", where),
          get<std::string>(value, "gate", where, "")};
}

// Compares without regard to case, so a script's own `content-type` counts as `Content-Type`.
bool has_header(const ScriptedResponse& response, std::string_view name) {
  for (const auto& header : response.headers) {
    if (header.first.size() == name.size() &&
        std::equal(name.begin(), name.end(), header.first.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return true;
    }
  }
  return false;
}

// The order of the steps matters. `embeddings` and `sse` each assign a whole response, so they
// come first; the other fields are then laid over it, and `workflow_store` comes last because it
// takes the finished response.
ScriptedResponse read_response(const nlohmann::json& value, const std::string& where,
                               const std::shared_ptr<WorkflowStore>& workflows) {
  check_keys(value, where,
             {"status", "headers", "body", "json", "writes", "sse", "sse_gap_ms", "sse_done",
              "delay_ms", "gate", "compress", "cut_off", "embeddings", "workflow_store"});
  ScriptedResponse response;
  if (value.contains("embeddings")) {
    response = account::embeddings_answer(get<std::size_t>(value, "embeddings", where, 16));
  }
  if (value.contains("sse")) {
    const auto payloads = get<std::vector<std::string>>(value, "sse", where, {});
    response = ScriptedResponse::sse(payloads, get_ms(value, "sse_gap_ms", where),
                                     get<bool>(value, "sse_done", where, true));
  }
  // Set even when the key is absent, so a response without `status` gets 200 whatever the steps
  // above left there.
  response.status = get<int>(value, "status", where, 200);
  if (value.contains("headers")) {
    for (auto& header : read_headers(value["headers"], where + ".headers")) {
      // Appended, not substituted: with `sse`, the script's headers follow the two that sse has
      // already added.
      response.headers.push_back(std::move(header));
    }
  }
  response.body = get<std::string>(value, "body", where, "");
  if (value.contains("json")) {
    // When both are given, `json` wins over `body`. The default content type is added only after
    // `headers` has been read, so a type the script chose stays.
    response.body = value["json"].dump();
    if (!has_header(response, "Content-Type")) {
      response.headers.emplace_back("Content-Type", "application/json");
    }
  }
  if (value.contains("writes")) {
    if (!value["writes"].is_array()) fail(where + ".writes", "expected an array");
    for (size_t index = 0; index < value["writes"].size(); ++index) {
      // Writes go after those `sse` made, so a script can use both and have the extra chunks sent
      // last.
      response.writes.push_back(
          read_write(value["writes"][index], where + ".writes[" + std::to_string(index) + "]"));
    }
  }
  response.delay = get_ms(value, "delay_ms", where);
  response.gate = get<std::string>(value, "gate", where, "");
  response.compress = get<bool>(value, "compress", where, false);
  response.cut_off = get<bool>(value, "cut_off", where, false);
  if (value.contains("workflow_store")) {
    const auto operation = get<std::string>(value, "workflow_store", where, "");
    if (operation != "list" && operation != "save" && operation != "delete") {
      fail(where + ".workflow_store", "expected \"list\", \"save\" or \"delete\"");
    }
    // The response is moved in with its delay, gate and headers already set, and what comes back
    // replaces it as a whole.
    response = workflow_answer(workflows, operation, std::move(response));
  }
  return response;
}

Route read_route(const nlohmann::json& value, const std::string& where,
                 const std::shared_ptr<WorkflowStore>& workflows) {
  check_keys(value, where, {"method", "path", "responses", "repeat_last", "body_contains"});
  Route route;
  route.method = get<std::string>(value, "method", where, "GET");
  route.path = get<std::string>(value, "path", where, "");
  // An absent path and an empty one both arrive here as an empty string and are refused alike.
  if (route.path.empty()) fail(where, "missing `path`");
  route.repeat_last = get<bool>(value, "repeat_last", where, true);
  route.body_contains = get<std::vector<std::string>>(value, "body_contains", where, {});
  const auto responses = value.find("responses");
  // The array must be there but may be empty, which leaves the route with no responses.
  if (responses == value.end() || !responses->is_array()) fail(where, "missing `responses` array");
  for (size_t index = 0; index < responses->size(); ++index) {
    route.responses.push_back(read_response(
        (*responses)[index], where + ".responses[" + std::to_string(index) + "]", workflows));
  }
  return route;
}

}  // namespace

Script script_from_json(const nlohmann::json& document) {
  check_keys(document, "document", {"routes", "workflows"});
  Script script;
  // The workflow service the script's `workflow_store` responses share.
  auto workflows =
      std::make_shared<WorkflowStore>(document.value("workflows", nlohmann::json::array()));
  const auto routes = document.find("routes");
  // A document without `routes` is valid and gives an empty script.
  if (routes == document.end()) return script;
  if (!routes->is_array()) fail("routes", "expected an array");
  for (size_t index = 0; index < routes->size(); ++index) {
    script.routes.push_back(
        read_route((*routes)[index], "routes[" + std::to_string(index) + "]", workflows));
  }
  return script;
}

Script load_script(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("fake script: cannot open " + path);
  std::stringstream text;
  text << file.rdbuf();
  // With exceptions off, a syntax error yields a discarded value, which lets the message name the
  // file.
  nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
  if (document.is_discarded()) throw std::runtime_error("fake script: " + path + " is not JSON");
  return script_from_json(document);
}

nlohmann::json to_json(const RecordedRequest& request) {
  // Starts as an array so that a request without headers gives [] and not null. Each header
  // becomes a [name, value] pair, which keeps order and repeated names and is a form read_headers
  // accepts.
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [name, value] : request.headers) headers.push_back({name, value});
  nlohmann::json out = {{"method", request.method},
                        {"path", request.path},
                        {"query", request.query},
                        {"headers", headers},
                        {"body", request.body}};
  // `answer` and `stream_end` appear only once they are set, so a reader can tell a request still
  // waiting from one answered by whether the key exists.
  if (const std::optional<RecordedAnswer>& answer = request.answer) {
    out["answer"] = {{"status", answer->status}, {"head", answer->head}, {"gate", answer->gate}};
  }
  if (const std::optional<StreamEnd>& end = request.stream_end) {
    out["stream_end"] = {{"how", end->how}, {"at_ms", end->at_ms}, {"writes", end->writes}};
  }
  return out;
}

}  // namespace quenlow::fakes
