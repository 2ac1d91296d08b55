// Mention tokens of a user message: any text gives its mentions and the rest, never fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "fuzz_check.h"
#include "services/context/mention.h"

using namespace quenlow;
namespace mention = services::context::mention;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto parsed = services::context::parse_mentions(text);
  fuzz::check(parsed.text.size() <= text.size(), "the rest is no longer than the input");
  for (const auto& found : parsed.mentions) {
    if (const auto* file = std::get_if<mention::File>(&found)) {
      fuzz::check(!file->path.empty() && file->path.find(']') == std::string::npos,
                  "a file mention is one bracketed value");
    }
  }
  return 0;
}
