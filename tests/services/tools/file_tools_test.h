// Small file helpers of the file tools' tests.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::tools::testing {

// Binary mode keeps line endings and zero bytes exactly as given. The folder must already exist,
// since the stream creates the file but no folders.
inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file and an empty one both read as an empty string.
inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The names in `folder`, sorted.
inline std::string listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so sorting makes the text stable: files b and a give "a;b;".
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& name : names) out += name + ";";
  return out;
}

}  // namespace quenlow::services::tools::testing
