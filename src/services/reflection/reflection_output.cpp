/*
 * Strips a Markdown fence from the model's answer, repairs the rest and reads it as a record.
 */
#include "services/reflection/reflection_output.h"

#include "services/repair_json/repair_json.h"
#include "support/json/error.h"
#include "support/text/trim.h"

namespace quenlow::services::reflection {

std::optional<records::ReflectionOutput> parse_reflection_output(std::string_view text) {
  std::string_view answer = text::trim(text);
  // The longer fence is tested first; the shorter one matches it too and would leave "json" before
  // the body.
  if (answer.starts_with("```json")) {
    answer.remove_prefix(7);
  } else if (answer.starts_with("```")) {
    answer.remove_prefix(3);
  }
  while (answer.ends_with('`')) answer.remove_suffix(1);
  // Removes the line breaks that stood next to the fences.
  answer = text::trim(answer);
  try {
    return records::ReflectionOutput::deserialize(tools::repair_json(answer));
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

}  // namespace quenlow::services::reflection
