// What the updater's tests build: .tar.gz packages with any entries (unsafe ones included), a
// minisign key made with the minisign tool, signatures it writes, and a snapshot of a folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quenlow::services::updater::testing {

struct PackageEntry {
  std::string path;
  std::string content;   // a regular file's bytes
  std::string link;      // a symbolic link's target; empty for a file
  unsigned mode = 0644;  // 0755 for a program
};

// Writes a gzip-compressed tar of `entries`, in order, as they stand.
void write_package(const std::filesystem::path& file, const std::vector<PackageEntry>& entries);

// A key pair made by `minisign -G` without a password.
struct TestKey {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  std::string public_line;  // the base64 line of the public key
};
TestKey make_key(const std::filesystem::path& dir);

// The signature file minisign writes for `file` with `trusted_comment`; `legacy` signs the file
// itself ("Ed") instead of its hash ("ED").
std::string sign(const TestKey& key, const std::filesystem::path& file,
                 const std::string& trusted_comment = "timestamp:1 file:quenlow.tar.gz",
                 bool legacy = false);

// The base64 of `bytes`.
std::string base64(const std::string& bytes);

// Every path under `dir` with its contents (a link's target, "<dir>" for a folder).
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

// The file's bytes.
std::string read_file(const std::filesystem::path& file);

}  // namespace quenlow::services::updater::testing
