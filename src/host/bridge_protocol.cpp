#include "host/bridge_protocol.h"

#include "support/json/json.h"

namespace quenlow::host::bridge {

namespace {

BadInvoke bad(std::string id, std::string message) {
  return BadInvoke{std::move(id), "invalid invoke message: " + std::move(message)};
}

}  // namespace

std::variant<Invoke, BadInvoke> parse_invoke(std::string_view text) {
  json::Value message;
  try {
    message = json::parse(text);
  } catch (const std::exception& error) {
    return bad("null", error.what());
  }
  if (!message.is_object()) return bad("null", "expected a JSON object");
  auto id = message.find("id");
  if (id == message.end()) return bad("null", "missing key `id`");
  std::string id_json = json::dump(*id);
  auto command = message.find("cmd");
  if (command == message.end() || !command->is_string()) {
    return bad(std::move(id_json), "`cmd` must be a string");
  }
  Invoke invoke{std::move(id_json), command->get<std::string>(), Payload()};
  if (auto args = message.find("args"); args != message.end()) {
    invoke.payload = Payload::json(std::move(*args));
  }
  return invoke;
}

std::string format_reply(std::string_view id_json, const Reply& reply) {
  std::string out;
  out.reserve(id_json.size() + reply.body.size() + 16);
  out += "{\"id\":";
  out += id_json;
  if (reply.ok) {
    out += ",\"ok\":";
    out += reply.body;
  } else {
    out += ",\"err\":";
    json::append_string(out, reply.body);
  }
  out += '}';
  return out;
}

std::string format_event(std::string_view event, std::string_view payload_json) {
  std::string out = "{\"event\":";
  json::append_string(out, event);
  out += ",\"payload\":";
  out += payload_json;
  out += '}';
  return out;
}

std::string format_window_event(std::string_view window, std::string_view event,
                                std::string_view payload_json) {
  std::string out = "{\"event\":";
  json::append_string(out, event);
  out += ",\"payload\":";
  out += payload_json;
  out += ",\"window\":";
  json::append_string(out, window);
  out += '}';
  return out;
}

}  // namespace quenlow::host::bridge
