/*
 * Produces two strings that describe a Linux machine: a readable system version and an identifier
 * derived from the machine id. The os-release text is read separately from being parsed, and
 * linux_os_version combines the parsed values with the kernel release. The identifier runs from a
 * file through trimming to a keyed hash. Unreadable files and absent values come back as none or
 * an empty string, and no state is kept between calls.
 */
#include "commands/linux_device.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <sstream>

#include "support/text/trim.h"

namespace quenlow::commands::device {

namespace {

// Fixed for this application, so that the id it shows is stable but differs from other
// applications' ids of the same machine.
constexpr std::string_view kMachineIdKey = "com.quenlow.app/device-id/v1";

// The length check matters for a lone quote, which is both front and back and is returned
// unchanged.
std::string unquote(std::string_view raw) {
  if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') {
    return std::string(raw.substr(1, raw.size() - 2));
  }
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
    std::string value;
    raw = raw.substr(1, raw.size() - 2);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // A backslash is dropped only before one of the four listed characters; elsewhere it stays.
      // The quoted text "a\$b\n" thus becomes a$b\n, with the last backslash and the n still two
      // characters.
      if (raw[i] == '\\' && i + 1 < raw.size() &&
          std::string_view("\"\\$`").find(raw[i + 1]) != std::string_view::npos) {
        ++i;
      }
      value.push_back(raw[i]);
    }
    return value;
  }
  return std::string(raw);
}

// Lowercase letters and blanks are refused, so a line such as NAME =x is skipped: its key would be
// "NAME " with the space.
bool is_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::map<std::string, std::string> parse_os_release(std::string_view text) {
  std::map<std::string, std::string> values;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    std::string_view view = text::trim(line);
    if (view.empty() || view.front() == '#') continue;
    // The first equals sign splits the line, so A=b=c gives A the value b=c. When a key is
    // repeated, the later line replaces the earlier one.
    auto equals = view.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = view.substr(0, equals);
    if (!is_key(key)) continue;
    values[std::string(key)] = unquote(view.substr(equals + 1));
  }
  return values;
}

std::optional<std::string> linux_os_version(const std::optional<std::string>& os_release,
                                            const std::optional<std::string>& kernel_release) {
  // Each part adds its own leading space only when something stands before it: Foo, 1.2 and 6.1
  // give "Foo 1.2 (kernel 6.1)", and without a name "1.2 (kernel 6.1)". Empty values count as
  // unknown.
  std::string version;
  if (os_release) {
    auto values = parse_os_release(*os_release);
    auto name = values.find("NAME");
    auto version_id = values.find("VERSION_ID");
    if (name != values.end() && !name->second.empty()) version = name->second;
    if (version_id != values.end() && !version_id->second.empty()) {
      if (!version.empty()) version += ' ';
      version += version_id->second;
    }
  }
  if (kernel_release && !kernel_release->empty()) {
    if (!version.empty()) version += ' ';
    version += "(kernel " + *kernel_release + ")";
  }
  if (version.empty()) return std::nullopt;
  return version;
}

std::string app_specific_machine_id(std::string_view machine_id) {
  if (machine_id.empty()) return "";
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return "";
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(kMachineIdKey.data()),
                              kMachineIdKey.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(machine_id.data()),
                                machine_id.size());
  crypto_auth_hmacsha256_final(&state, mac.data());
  // These two lines set the UUID version and variant bits: 0xAB in byte 6 becomes 0x4B, and 0xFF
  // in byte 8 becomes 0xBF. The other bits stay as the hash gave them.
  mac[6] = static_cast<unsigned char>((mac[6] & 0x0F) | 0x40);
  mac[8] = static_cast<unsigned char>((mac[8] & 0x3F) | 0x80);
  constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in total.
    if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
    id.push_back(kHex[mac[i] >> 4]);
    id.push_back(kHex[mac[i] & 0x0F]);
  }
  return id;
}

std::optional<std::string> read_text_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return content.str();
}

std::string machine_id_from_file(const std::filesystem::path& file) {
  auto content = read_text_file(file);
  if (!content) return "";
  // Trimming drops the file's final newline, which would otherwise enter the hash and change the
  // id.
  return app_specific_machine_id(text::trim(*content));
}

std::optional<std::string> read_os_release() {
  // The fallback depends on whether the first file could be read, not on its content: an empty
  // first file is still the answer.
  if (auto text = read_text_file("/etc/os-release")) return text;
  return read_text_file("/usr/lib/os-release");
}

}  // namespace quenlow::commands::device
