// The arguments of the plugin commands as a page sends them: any JSON value either fails with
// json::Error or reads into the command's record, from text and from the parsed value alike.
#include "host/plugins/plugin_args.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "support/json/json.h"

using namespace quenlow;
namespace plugins = host::plugins;

namespace {

template <typename T>
void read_args(std::string_view text, const std::optional<json::Value>& value) {
  std::optional<std::string> from_text;
  try {
    from_text = json::write(json::read<T>(text));
  } catch (const json::Error&) {
    // text that is no such record: from_text stays empty, checked against the value below
  }
  if (!value) return;
  try {
    const std::string from_value = json::write(json::from_value<T>(*value));
    if (from_text) fuzz::check(*from_text == from_value, "text and value read alike");
  } catch (const json::Error&) {
    fuzz::check(!from_text, "what reads from text reads from its value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  std::optional<json::Value> value;
  try {
    value = json::parse(text);
  } catch (const json::Error&) {
    // no JSON: only the reading from text is tried
  }
  read_args<plugins::WindowArgs>(text, value);
  read_args<plugins::SetTitleArgs>(text, value);
  read_args<plugins::OpenArgs>(text, value);
  read_args<plugins::SaveArgs>(text, value);
  read_args<plugins::ShellOpenArgs>(text, value);
  read_args<plugins::ExitArgs>(text, value);
  read_args<plugins::DeepLinkArgs>(text, value);
  read_args<plugins::EmitArgs>(text, value);
  read_args<plugins::EmitToArgs>(text, value);
  return 0;
}
