// The build's guard against the tests' update key (cmake/UpdateKey.cmake), run as the build runs
// it: in every spelling the program accepts for the tests' key, the guard finds that key; in
// the same spellings another key is kept; and the key reaches the program as the build read it.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/temp_dir.h"
#include "services/updater/minisign.h"
#include "services/updater/update_package.h"
#include "support/process/run.h"

namespace quenlow::services::updater {
namespace {

namespace fs = std::filesystem;
using testing::base64;
using testing::read_file;

// What a cmake run printed on its standard output and standard error, and whether it succeeded.
struct CmakeRun {
  bool ok = false;
  std::string output;
};

CmakeRun cmake(std::vector<std::string> args) {
  process::Command command;
  command.program = QUENLOW_CMAKE;
  command.args = std::move(args);
  process::CapturedRun run = process::run_captured(command);
  return {run.result.status && run.result.status->success(), run.stdout_bytes + run.stderr_bytes};
}

class UpdateKeyGuardTest : public ::testing::Test {
 protected:
  // Whether the build's guard takes the key text `value` for the tests' key.
  bool guard_finds_the_tests_key(const std::string& value) {
    const fs::path value_file = dir_.path() / "value";
    const fs::path script = dir_.path() / "guard.cmake";
    std::ofstream(value_file, std::ios::binary) << value;
    std::ofstream(script) << "include(\"" QUENLOW_SOURCE_DIR "/cmake/UpdateKey.cmake\")\n"
                          << "file(READ \"" << value_file.native() << "\" value)\n"
                          << "quenlow_same_update_key(\"${value}\" \"" QUENLOW_TEST_KEY_FILE
                             "\" same)\n"
                          << "message(\"same=${same}\")\n";
    const CmakeRun run = cmake({"-P", script});
    EXPECT_TRUE(run.ok) << run.output;
    return run.output.find("same=TRUE") != std::string::npos;
  }

  // The spellings of the key file `file` that the program reads as its key.
  static std::vector<std::string> spellings(const std::string& file) {
    std::istringstream lines(file);
    std::string line;
    std::getline(lines, line);  // the untrusted comment
    std::getline(lines, line);
    std::string crlf;
    for (char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return {line,         "  " + line + " \t",   line + "\n",         file,
            crlf,         " \n" + file + "\n\n", base64(file),        " " + base64(file) + "\n",
            base64(crlf), base64(file + "\n\n"), base64(line + "\n"), base64(line)};
  }

  TempDir dir_;
};

TEST_F(UpdateKeyGuardTest, FindsTheTestsKeyInEverySpellingTheProgramTakes) {
  const std::string file = read_file(QUENLOW_TEST_KEY_FILE);
  const MinisignKey tests = parse_public_key(file);
  for (const std::string& spelling : spellings(file)) {
    EXPECT_EQ(parse_public_key(spelling).public_key, tests.public_key) << spelling;
    EXPECT_TRUE(guard_finds_the_tests_key(spelling)) << spelling;
  }
  // Under another key id it is the same key: whoever holds its secret half signs under any id.
  ASSERT_EQ(sodium_init() >= 0, true);
  std::string raw = "Ed" + std::string(8, 'q');
  raw.append(reinterpret_cast<const char*>(tests.public_key.data()), tests.public_key.size());
  const std::string other_id = base64(raw);
  EXPECT_EQ(parse_public_key(other_id).public_key, tests.public_key);
  EXPECT_TRUE(guard_finds_the_tests_key(other_id));
}

TEST_F(UpdateKeyGuardTest, KeepsAnotherKeyInEverySpelling) {
  const testing::TestKey other = testing::make_key(dir_.path());
  for (const std::string& spelling : spellings(read_file(other.public_file))) {
    EXPECT_FALSE(guard_finds_the_tests_key(spelling)) << spelling;
  }
  for (const char* text : {"", "RWQ", "not a key", "untrusted comment: x\n"}) {
    EXPECT_FALSE(guard_finds_the_tests_key(text)) << text;
  }
}

// The key is compiled in as the build read it: a backslash or a quote never becomes an escape
// or the end of the literal, so "\122W…" stays "\122W…" (the compiler would read "RW…").
TEST_F(UpdateKeyGuardTest, TheProgramReceivesTheKeyTextAsTheBuildReadIt) {
  const std::vector<std::string> values = {R"(\122W\x52jRyWP8)", R"(RWRj" "RyWP8)", R"(a\\b"c)",
                                           "RWRjRyWP8SwROl/dij63W+X59HSGGVjpHDxZySz8KCnAZ5fR"};
  const fs::path project = dir_.path() / "project";
  fs::create_directories(project);
  std::ofstream(project / "main.cpp")
      << "#include <cstdio>\nint main() { std::puts(QUENLOW_UPDATE_KEY); }\n";
  std::ofstream lists(project / "CMakeLists.txt");
  lists << "cmake_minimum_required(VERSION 3.25)\nproject(keys CXX)\n"
        << "include(\"" QUENLOW_SOURCE_DIR "/cmake/UpdateKey.cmake\")\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string name = "key" + std::to_string(i);
    std::ofstream(project / name, std::ios::binary) << values[i];
    lists << "add_executable(" << name << " main.cpp)\n"
          << "file(READ \"" << (project / name).native() << "\" " << name << ")\n"
          << "quenlow_update_key_definition(" << name << " \"${" << name << "}\")\n";
  }
  lists.close();
  const fs::path build = dir_.path() / "build";
  const CmakeRun configured = cmake({"-S", project, "-B", build, "-G", QUENLOW_CMAKE_GENERATOR});
  ASSERT_TRUE(configured.ok) << configured.output;
  const CmakeRun built = cmake({"--build", build});
  ASSERT_TRUE(built.ok) << built.output;
  for (std::size_t i = 0; i < values.size(); ++i) {
    process::Command program;
    program.program = build / ("key" + std::to_string(i));
    EXPECT_EQ(process::run_captured(program).stdout_bytes, values[i] + "\n");
  }
}

}  // namespace
}  // namespace quenlow::services::updater
