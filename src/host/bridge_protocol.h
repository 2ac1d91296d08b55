// The invoke/answer/event wire form shared by every host: one JSON text per message.
//   invoke  {"id":ID,"cmd":"name","args":{...}}   (args may be left out: no keys)
//   answer  {"id":ID,"ok":VALUE} or {"id":ID,"err":"text"}
//   event   {"event":"name","payload":VALUE}
// ID is any JSON value and comes back unchanged. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "host/call.h"

namespace quenlow::host::bridge {

// A parsed invoke line, still without its answer channel.
struct Invoke {
  std::string id;  // compact JSON text of the id
  std::string command;
  Payload payload;
};

// A line that is not an invoke. `id` is the id's JSON text when one could be read, else "null".
struct BadInvoke {
  std::string id;
  std::string message;
};

// Reads one invoke message. Never throws: any defect of the text gives a BadInvoke.
std::variant<Invoke, BadInvoke> parse_invoke(std::string_view text);

// The answer message of the call `id_json` (the id's JSON text).
std::string format_reply(std::string_view id_json, const Reply& reply);

// The event message; `payload_json` is compact JSON text.
std::string format_event(std::string_view event, std::string_view payload_json);

// As format_event, for an event sent to one window only.
std::string format_window_event(std::string_view window, std::string_view event,
                                std::string_view payload_json);

}  // namespace quenlow::host::bridge
