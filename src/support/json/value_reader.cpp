/*
 * Walks an already parsed value tree through the pull-style calls of Reader. A single pointer,
 * current_, marks the value the next call reads, and only next_element and next_key move it, to a
 * child of the innermost open container. Each begin call pushes a frame with the position in its
 * container and the matching end call pops it, so the calls must nest.
 */
#include "support/json/value_reader.h"

#include <nlohmann/json.hpp>

#include "support/json/error.h"

namespace quenlow::json {

Kind ValueReader::peek() {
  switch (current_->type()) {
    case Value::value_t::boolean:
      return Kind::kBool;
    case Value::value_t::number_unsigned:
      return Kind::kUnsigned;
    case Value::value_t::number_integer:
      // A non-negative signed value counts as unsigned, so 5 gives kUnsigned however it is stored
      // and only a value such as -5 gives kSigned.
      return current_->get<std::int64_t>() < 0 ? Kind::kSigned : Kind::kUnsigned;
    case Value::value_t::number_float:
      return Kind::kFloat;
    case Value::value_t::string:
      return Kind::kString;
    case Value::value_t::array:
      return Kind::kArray;
    case Value::value_t::object:
      return Kind::kObject;
    default:
      return Kind::kNull;
  }
}

const Value& ValueReader::take() {
  return *current_;
}

void ValueReader::read_null() {
  take();
}

bool ValueReader::read_bool() {
  return take().get<bool>();
}

Number ValueReader::read_number() {
  const Value& value = take();
  Number number;
  number.kind = peek();
  switch (number.kind) {
    case Kind::kUnsigned:
      number.u = value.get<std::uint64_t>();
      break;
    case Kind::kSigned:
      number.i = value.get<std::int64_t>();
      break;
    default:
      number.f = value.get<double>();
  }
  return number;
}

std::string ValueReader::read_string() {
  return take().get<std::string>();
}

void ValueReader::begin_array() {
  frames_.push_back({current_, 0, current_->size(), members_.size()});
}

bool ValueReader::next_element() {
  Frame& frame = frames_.back();
  if (frame.next == frame.end) return false;
  current_ = &(*frame.container)[frame.next++];
  return true;
}

void ValueReader::end_array() {
  // Copied, because pop_back would leave a reference dangling.
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (frame.next != frame.end) {
    fail("invalid length " + std::to_string(frame.end) + ", expected fewer elements in array");
  }
}

void ValueReader::begin_object() {
  // members_ is one stack for the open objects: with two outer members at 0 and 1, a nested object
  // of three takes 2 to 4, and end_object cuts back to its base of 2.
  const std::size_t base = members_.size();
  for (const auto& [key, member] : current_->items()) members_.emplace_back(&key, &member);
  frames_.push_back({current_, base, members_.size(), base});
}

std::optional<std::string_view> ValueReader::next_key() {
  Frame& frame = frames_.back();
  if (frame.next == frame.end) return std::nullopt;
  const auto& [key, member] = members_[frame.next++];
  current_ = member;
  return std::string_view(*key);
}

void ValueReader::end_object() {
  members_.resize(frames_.back().base);
  frames_.pop_back();
}

void ValueReader::skip() {
  take();
}

Value ValueReader::read_value() {
  return take();
}

Error ValueReader::error_here(const std::string& message) const {
  return Error(message, 0, 0);
}

}  // namespace quenlow::json
