// The failure text of a read, for tables of expected errors.
#pragma once

#include <string>

#include "support/json/error.h"

namespace quenlow::records {

// What `read()` throws as json::Error, or "" when it succeeds.
template <typename F>
std::string error_text(F&& read) {
  try {
    read();
  } catch (const json::Error& error) {
    return error.what();
  }
  return "";
}

}  // namespace quenlow::records
