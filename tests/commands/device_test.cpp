/*
 * Feeds made-up registry values, os-release texts and machine ids to the functions that describe
 * the device, then checks the assembled answer of `get_device_info`. The Windows parsing takes
 * plain values rather than a live registry, so it is tested on Linux as well. Unusable input is
 * expected to end in an empty string or no value, not in an error.
 */
#include "commands/device.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "command_fixture.h"
#include "commands/linux_device.h"
#include "commands/windows_version.h"
#include "support/json/json.h"
#include "support/text/charset.h"

namespace quenlow::commands::device {
namespace {

// Lays the number out low byte first, as a registry DWORD is stored: 22631 is 0x5867 and becomes
// the bytes 67 58 00 00.
RegistryValue dword(std::uint32_t value) {
  std::string data;
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return {kRegDword, data};
}

// Registry text is UTF-16LE with a two-byte terminator, so "9600" takes 10 bytes. The terminator
// is part of the data, and the code under test has to drop it.
RegistryValue text_value(std::string_view text, std::uint32_t type = kRegSz) {
  std::string data = text::encode_utf16le(text);
  data.append(2, '\0');
  return {type, data};
}

TEST(OsVersionFromRegistry, BuildsMajorMinorAndBuild) {
  struct Case {
    const char* name;
    std::optional<RegistryValues> key;
    std::optional<std::string> expected;
  };
  // The major version and the build are required, and a missing or non-numeric minor counts as 0.
  // The major must be a four-byte number in either byte order: 00 00 00 0b read big-endian is 11.
  // The build must be one of the text types, so a DWORD build gives no version at all.
  const Case cases[] = {
      {"all three",
       RegistryValues{{"CurrentMajorVersionNumber", dword(10)},
                      {"CurrentMinorVersionNumber", dword(0)},
                      {"CurrentBuildNumber", text_value("22631")}},
       "10.0 (build 22631)"},
      {"no minor",
       RegistryValues{{"CurrentMajorVersionNumber", dword(10)},
                      {"CurrentBuildNumber", text_value("22631")}},
       "10.0 (build 22631)"},
      {"minor of another type",
       RegistryValues{{"CurrentMajorVersionNumber", dword(6)},
                      {"CurrentMinorVersionNumber", text_value("3")},
                      {"CurrentBuildNumber", text_value("9600")}},
       "6.0 (build 9600)"},
      {"big-endian major",
       RegistryValues{
           {"CurrentMajorVersionNumber", {kRegDwordBigEndian, std::string("\0\0\0\x0b", 4)}},
           {"CurrentMinorVersionNumber", dword(2)},
           {"CurrentBuildNumber", text_value("26100", kRegExpandSz)}},
       "11.2 (build 26100)"},
      {"multi-string build",
       RegistryValues{{"CurrentMajorVersionNumber", dword(10)},
                      {"CurrentBuildNumber", text_value("19045", kRegMultiSz)}},
       "10.0 (build 19045)"},
      {"major as text",
       RegistryValues{{"CurrentMajorVersionNumber", text_value("10")},
                      {"CurrentBuildNumber", text_value("22631")}},
       std::nullopt},
      {"major of 8 bytes",
       RegistryValues{{"CurrentMajorVersionNumber", {kRegDword, std::string(8, '\1')}},
                      {"CurrentBuildNumber", text_value("22631")}},
       std::nullopt},
      {"no major", RegistryValues{{"CurrentBuildNumber", text_value("22631")}}, std::nullopt},
      {"no build", RegistryValues{{"CurrentMajorVersionNumber", dword(10)}}, std::nullopt},
      {"build as number",
       RegistryValues{{"CurrentMajorVersionNumber", dword(10)},
                      {"CurrentBuildNumber", dword(22631)}},
       std::nullopt},
      {"key not opened", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(os_version_from_registry(c.key), c.expected) << c.name;
}

TEST(MachineGuidFromRegistry, TrimsTheTextAndFailsToEmpty) {
  EXPECT_EQ(machine_guid_from_registry(text_value("  6f1c-42\r\n")), "6f1c-42");
  EXPECT_EQ(machine_guid_from_registry(dword(1)), "");
  EXPECT_EQ(machine_guid_from_registry(std::nullopt), "");
}

TEST(OsRelease, ReadsAssignmentsAndUnquotes) {
  // Four assignments count. The comment, the line without `=` and the lower-case key are skipped
  // without spoiling the others.
  auto values = parse_os_release(
      "# comment\n"
      "NAME=\"Debian GNU/Linux\"\n"
      "VERSION_ID='12'\n"
      "PRETTY=\"a \\\"b\\\" \\$c\"\n"
      "ID=debian\n"
      "bad line\n"
      "lower=x\n");
  // The size is checked before the lookups because operator[] on a standard map would insert a
  // missing key.
  EXPECT_EQ(values.size(), 4u);
  EXPECT_EQ(values["NAME"], "Debian GNU/Linux");
  EXPECT_EQ(values["VERSION_ID"], "12");
  EXPECT_EQ(values["PRETTY"], "a \"b\" $c");
  EXPECT_EQ(values["ID"], "debian");
}

TEST(LinuxOsVersion, JoinsWhatIsKnown) {
  const std::string release = "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n";
  EXPECT_EQ(linux_os_version(release, "6.1.0-18-amd64"),
            "Debian GNU/Linux 12 (kernel 6.1.0-18-amd64)");
  EXPECT_EQ(linux_os_version("NAME=Arch Linux\n", std::nullopt), "Arch Linux");
  // Without a distribution name the kernel part stands alone and keeps its parentheses.
  EXPECT_EQ(linux_os_version(std::nullopt, "6.8.0"), "(kernel 6.8.0)");
  EXPECT_EQ(linux_os_version(std::nullopt, std::nullopt), std::nullopt);
  // Empty texts count as unknown, just like absent ones.
  EXPECT_EQ(linux_os_version("", ""), std::nullopt);
}

TEST(MachineId, IsAStableAppSpecificUuidNeverTheRawId) {
  const std::string raw = "5d3c7a0e8f7a4b7c9d2e1f0a1b2c3d4e";
  std::string id = app_specific_machine_id(raw);
  // 32 hex digits and 4 dashes.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id, app_specific_machine_id(raw));
  // The two inputs differ in their last digit only.
  EXPECT_NE(id, app_specific_machine_id("5d3c7a0e8f7a4b7c9d2e1f0a1b2c3d4f"));
  // Position 14 of a UUID holds the version digit, and position 19 the variant, which is one of 8,
  // 9, a or b.
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  // The dashes are removed first, since one could split a run of raw digits and hide it from the
  // search.
  std::string hex;
  for (char c : id) {
    if (c != '-') hex += c;
  }
  EXPECT_EQ(hex.find(raw.substr(0, 8)), std::string::npos);
  EXPECT_EQ(app_specific_machine_id(""), "");
}

TEST(MachineId, ReadsTheFileTrimmedAndIsEmptyWhenUnreadable) {
  std::string path = ::testing::TempDir() + "machine-id-fixture";
  // The temporary stream is closed at the end of this statement, so the text is on disk before it
  // is read. Its newline must not change the resulting id.
  std::ofstream(path) << "5d3c7a0e8f7a4b7c9d2e1f0a1b2c3d4e\n";
  EXPECT_EQ(machine_id_from_file(path),
            app_specific_machine_id("5d3c7a0e8f7a4b7c9d2e1f0a1b2c3d4e"));
  std::remove(path.c_str());
  EXPECT_EQ(machine_id_from_file(path), "");
}

using DeviceCommand = CommandFixture;

TEST_F(DeviceCommand, AnswersItsSixKeysInOrder) {
  std::string answer = invoke("get_device_info", R"({"ignored":1})");
  ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
  // The ordered type keeps the keys as they were sent, whereas plain nlohmann::json would sort
  // them and make the order check meaningless. substr(3) drops the "ok " prefix.
  auto value = nlohmann::ordered_json::parse(answer.substr(3));
  std::vector<std::string> keys;
  for (const auto& [key, member] : value.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"machineId", "hostname", "os", "osVersion", "arch",
                                            "appVersion"}));
  EXPECT_EQ(value["os"], "linux");
  EXPECT_EQ(value["appVersion"], "0.1.9");
  // The version is null when neither the release file nor the kernel can be read.
  EXPECT_TRUE(value["osVersion"].is_string() || value["osVersion"].is_null());
  EXPECT_FALSE(value["arch"].get<std::string>().empty());
}

}  // namespace
}  // namespace quenlow::commands::device
