// The failure text of a read, for tables of expected errors.
#pragma once

#include <string>

#include "support/json/error.h"

namespace quenlow::records {

// One row of such a table: a text, and the error reading it gives.
struct ReadRow {
  std::string text;
  std::string error;  // "" when the text reads
};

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
