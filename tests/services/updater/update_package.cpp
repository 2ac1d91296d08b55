#include "services/updater/update_package.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/process/run.h"

namespace quenlow::services::updater::testing {
namespace {

void run_minisign(std::vector<std::string> args) {
  process::Command command;
  command.program = "minisign";
  command.args = std::move(args);
  process::CapturedRun run = process::run_captured(command);
  if (!run.result.status || !run.result.status->success()) {
    throw std::runtime_error("minisign failed: " + run.stderr_bytes + run.stdout_bytes);
  }
}

}  // namespace

void write_package(const std::filesystem::path& file, const std::vector<PackageEntry>& entries) {
  archive* out = archive_write_new();
  archive_write_add_filter_gzip(out);
  archive_write_set_format_pax_restricted(out);
  if (archive_write_open_filename(out, file.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(out));
  }
  for (const PackageEntry& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    if (!item.link.empty()) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, item.link.c_str());
      archive_entry_set_perm(entry, 0777);
    } else if (item.path.ends_with('/')) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, item.mode);
      archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
    }
    archive_write_header(out, entry);
    if (!item.content.empty()) archive_write_data(out, item.content.data(), item.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(out);
  archive_write_free(out);
}

TestKey make_key(const std::filesystem::path& dir) {
  TestKey key{dir / "key.pub", dir / "key.sec", {}};
  run_minisign({"-G", "-W", "-p", key.public_file, "-s", key.secret_file});
  std::ifstream in(key.public_file);
  std::string line;
  std::getline(in, line);  // the untrusted comment
  std::getline(in, key.public_line);
  return key;
}

std::string sign(const TestKey& key, const std::filesystem::path& file,
                 const std::string& trusted_comment, bool legacy) {
  const std::filesystem::path signature = file.string() + ".minisig";
  std::vector<std::string> args{"-S",      "-s", key.secret_file, "-m", file, "-x",
                                signature, "-t", trusted_comment};
  if (legacy) args.emplace_back("-l");
  run_minisign(std::move(args));
  return read_file(signature);
}

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = item.path().lexically_relative(dir).string();
    if (item.is_symlink()) {
      out[name] = "-> " + std::filesystem::read_symlink(item.path()).string();
    } else if (item.is_directory()) {
      out[name] = "<dir>";
    } else {
      out[name] = read_file(item.path());
    }
  }
  return out;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace quenlow::services::updater::testing
