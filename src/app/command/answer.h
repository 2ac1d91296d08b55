// Building a command's answer: compact JSON text.
#pragma once

#include <string>

#include "support/json/json.h"

namespace quenlow::app {

// The answer of a command that has nothing to return.
inline std::string answer_null() {
  return "null";
}

// `value` (a record, text, number, optional, list or generic value) as compact JSON.
template <class T>
std::string answer(const T& value) {
  return json::write(value);
}

}  // namespace quenlow::app
