// Reading a command's argument record from the call's argument object, with the dispatcher's
// texts: every failure refuses the call with "invalid args `{key}` for command `{name}`: {detail}".
#pragma once

#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "support/json/lookup.h"
#include "support/json/record.h"
#include "support/json/value_reader.h"

namespace quenlow::core {

// A refused call: its text is the whole answer ("invalid args `key` for command `name`: …").
class RefusedCall : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws RefusedCall "invalid args `{key}` for command `{command}`: {detail}".
[[noreturn]] void refuse_argument(std::string_view key, std::string_view command,
                                  std::string_view detail);
// The argument `key` of a call that carries a byte body instead of a JSON value.
[[noreturn]] void refuse_byte_body(std::string_view key, std::string_view command);
// The required argument `key` is absent.
[[noreturn]] void refuse_missing(std::string_view key, std::string_view command);

namespace detail {

template <typename Args, typename F>
void read_argument(std::string_view command, const json::Value* object, Args& out, const F& field) {
  using Member = typename F::Member;
  if (!object) refuse_byte_body(field.name, command);
  const json::Value* value = json::find_member(*object, field.name);
  if (!value) {
    if constexpr (json::kIsOptional<Member>) {
      (out.*field.member).reset();
    } else {
      if (!(field.flags & json::kDefaulted)) refuse_missing(field.name, command);
    }
    return;
  }
  try {
    json::ValueReader reader(*value);
    json::Codec<Member>::read(reader, out.*field.member);
  } catch (const json::Error& error) {
    refuse_argument(field.name, command, error.what());
  }
}

}  // namespace detail

// The arguments of `command` from `object` (nullptr for a byte body), field by field in the
// record's order; keys the record does not have are ignored, a payload that is not an object has
// no keys. Throws RefusedCall at the first field that fails. Any thread.
template <json::JsonRecord Args>
Args read_arguments(std::string_view command, const json::Value* object) {
  Args out{};
  std::apply(
      [&](const auto&... fields) { (detail::read_argument(command, object, out, fields), ...); },
      Args::json_record().fields);
  return out;
}

}  // namespace quenlow::core
