#include "services/agent_files/workspace_key.h"

#include <gtest/gtest.h>

#include <string>

#include "case_name.h"

namespace quenlow::services::agent_files {
namespace {

struct KeyCase {
  std::string path;
  const char* key;
};

// The path with bytes outside printable ASCII as \x escapes.
void PrintTo(const KeyCase& c, std::ostream* os) {
  constexpr char kHex[] = "0123456789abcdef";
  *os << '"';
  for (const char ch : c.path) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F) {
      *os << ch;
    } else {
      *os << "\\x" << kHex[byte >> 4] << kHex[byte & 0xF];
    }
  }
  *os << '"';
}

class WorkspaceKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WorkspaceKeyTest, HashesTheLowerCasedPathWithoutTrailingSeparators) {
  EXPECT_EQ(workspace_key(GetParam().path), GetParam().key);
}

constexpr const char* kProject = "dc9da96224443ab7";  // c:\users\me\project
constexpr const char* kEmpty = "cbf29ce484222325";    // the FNV-1a offset basis

INSTANTIATE_TEST_SUITE_P(
    Paths, WorkspaceKeyTest,
    ::testing::Values(
        KeyCase{"c:\\users\\me\\project", kProject}, KeyCase{"C:\\Users\\Me\\Project", kProject},
        KeyCase{"C:\\USERS\\ME\\PROJECT\\", kProject},
        KeyCase{"c:\\users\\me\\project\\/\\//", kProject},
        // Separators are not normalised and leading blanks stay.
        KeyCase{"c:/users/me/project", "0f4dc636b194955c"},
        KeyCase{" c:\\users\\me\\project", "aace7dd939db3309"},
        KeyCase{"/home/me/work", "e56a36fa7de617c8"}, KeyCase{"/home/me/work/", "e56a36fa7de617c8"},
        KeyCase{"", kEmpty}, KeyCase{"/", kEmpty}, KeyCase{"\\/\\", kEmpty},
        // Full Unicode lower-casing: final sigma, dotted capital I, Cyrillic.
        KeyCase{"/ΟΔΟΣ", "a95e63292279b311"}, KeyCase{"/οδος", "a95e63292279b311"},
        KeyCase{"/İ", "f0b96d9c8c1f5774"}, KeyCase{"/i\u0307", "f0b96d9c8c1f5774"},
        KeyCase{"/ПРОЕКТ/", "b5d122aa432853ee"}, KeyCase{"/проект", "b5d122aa432853ee"},
        // Bytes that are not UTF-8 become U+FFFD first.
        KeyCase{"/\xff", "67043d99f9d79eeb"}, KeyCase{"/\xef\xbf\xbd", "67043d99f9d79eeb"}),
    quenlow::testing_names::NameByField<&KeyCase::path>{});

}  // namespace
}  // namespace quenlow::services::agent_files
