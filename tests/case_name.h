#pragma once
// Readable names for the rows of a parameterised test table: ctest then lists
// "Suite.Test/3_data_DONE" instead of the row's raw bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace quenlow::testing_names {

// The row's index, then the text's ASCII letters and digits with every other run of bytes as one
// '_' (the only characters a test name may hold), the text cut to 36 characters.
inline std::string case_name(std::size_t index, std::string_view text) {
  constexpr std::size_t kMaxWords = 36;
  std::string words;
  for (unsigned char c : text) {
    if (words.size() >= kMaxWords) break;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      words += static_cast<char>(c);
    } else if (!words.empty() && words.back() != '_') {
      words += '_';
    }
  }
  while (!words.empty() && words.back() == '_') words.pop_back();
  return words.empty() ? std::to_string(index) : std::to_string(index) + "_" + words;
}

// The name generator of INSTANTIATE_TEST_SUITE_P that names each row by one of its text fields:
// NameByField<&Row::path>{}.
template <auto Field>
struct NameByField {
  template <class Info>
  std::string operator()(const Info& info) const {
    return case_name(info.index, std::string_view(info.param.*Field));
  }
};

}  // namespace quenlow::testing_names
