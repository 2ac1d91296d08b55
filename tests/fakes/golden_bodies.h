// Request bodies pinned byte for byte: the golden file holds one line a body, "name body", and
// a test compares what the fake received with it. With QUENLOW_WRITE_GOLDEN=1 in the
// environment the comparison writes the body it got into the file instead (to pin new bytes).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenlow::fakes {

// The body stored under `name`; empty when the file has none.
std::string golden_body(std::string_view name);

// Whether `body` is the one stored under `name` (written there first in write mode).
bool matches_golden_body(std::string_view name, const std::string& body);

// `body` with every occurrence of each text, as a JSON string would hold it, replaced by its
// placeholder: for the parts that differ from run to run (temp folders, the system prompt).
std::string masked(std::string body,
                   const std::vector<std::pair<std::string, std::string>>& placeholders);

}  // namespace quenlow::fakes
