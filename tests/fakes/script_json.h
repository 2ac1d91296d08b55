// Scripts and recorded requests as JSON, for the standalone fake_server program.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "fakes/recorded_request.h"
#include "fakes/script.h"

namespace quenlow::fakes {

// Reads a script document (format in README.md). Unknown keys and wrong types throw
// std::runtime_error naming the place, so a mistyped script fails instead of half-working.
Script script_from_json(const nlohmann::json& document);

// Reads and parses the script file at `path`; throws std::runtime_error.
Script load_script(const std::string& path);

// {"method","path","query","headers":[[name,value],...],"body"}
nlohmann::json to_json(const RecordedRequest& request);

}  // namespace quenlow::fakes
