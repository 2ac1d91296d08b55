#include "services/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <vector>

#include "services/updater/update_error.h"

namespace quenlow::services::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kBadKey = "内置的更新签名公钥无效";
constexpr std::string_view kBadSignature = "更新安装包的签名格式无效";
constexpr std::string_view kFailed = "更新安装包签名校验失败，未安装";

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  std::vector<std::uint8_t> out(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

void require_sodium() {
  if (sodium_init() < 0) throw UpdateError("无法初始化签名校验");
}

// The BLAKE2b-512 hash of the file, streamed.
std::vector<std::uint8_t> file_hash(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UpdateError("无法读取下载的更新安装包");
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  std::vector<std::uint8_t> hash(crypto_generichash_BYTES_MAX);
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UpdateError("无法读取下载的更新安装包");
  return {std::istreambuf_iterator<char>(in), {}};
}

bool verified(const std::uint8_t* signature, const std::vector<std::uint8_t>& message,
              const MinisignKey& key) {
  return crypto_sign_verify_detached(signature, message.data(), message.size(),
                                     key.public_key.data()) == 0;
}

// A signature file whose key id and global signature hold.
struct SignatureFile {
  bool prehashed = false;  // "ED": the signature is over the file's BLAKE2b-512 hash
  std::array<std::uint8_t, 64> file_signature{};
  std::string trusted_comment;
};

SignatureFile read_signature(const MinisignKey& key, std::string_view text) {
  require_sodium();
  std::vector<std::string_view> lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    throw UpdateError(std::string(kBadSignature));
  }
  auto sig = from_base64(trimmed(lines[1]));
  auto global = from_base64(trimmed(lines[3]));
  if (!sig || sig->size() != 74 || !global || global->size() != 64 || (*sig)[0] != 'E') {
    throw UpdateError(std::string(kBadSignature));
  }
  SignatureFile read;
  read.prehashed = (*sig)[1] == 'D';
  if (!read.prehashed && (*sig)[1] != 'd') throw UpdateError(std::string(kBadSignature));
  if (!std::equal(key.key_id.begin(), key.key_id.end(), sig->begin() + 2)) {
    throw UpdateError("更新安装包不是用受信任的密钥签名的，未安装");
  }
  std::copy_n(sig->begin() + 10, 64, read.file_signature.begin());
  read.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  std::vector<std::uint8_t> signed_comment(read.file_signature.begin(), read.file_signature.end());
  signed_comment.insert(signed_comment.end(), read.trusted_comment.begin(),
                        read.trusted_comment.end());
  if (!verified(global->data(), signed_comment, key)) throw UpdateError(std::string(kFailed));
  return read;
}

}  // namespace

MinisignKey parse_public_key(std::string_view text) {
  require_sodium();
  text = trimmed(text);
  std::string decoded_file;
  if (!text.starts_with(kUntrustedPrefix) && text.size() > 56) {
    auto file = from_base64(text);
    if (!file) throw UpdateError(std::string(kBadKey));
    decoded_file.assign(file->begin(), file->end());
    text = decoded_file;
  }
  std::vector<std::string_view> lines = lines_of(text);
  if (!lines.empty() && lines.front().starts_with(kUntrustedPrefix)) {
    lines.erase(lines.begin());
  }
  if (lines.empty()) throw UpdateError(std::string(kBadKey));
  auto raw = from_base64(trimmed(lines.front()));
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    throw UpdateError(std::string(kBadKey));
  }
  MinisignKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.public_key.begin());
  return key;
}

std::string verified_trusted_comment(const MinisignKey& key, std::string_view signature) {
  return read_signature(key, signature).trusted_comment;
}

std::string verify_file(const MinisignKey& key, std::string_view signature,
                        const std::filesystem::path& file) {
  SignatureFile read = read_signature(key, signature);
  const std::vector<std::uint8_t> message = read.prehashed ? file_hash(file) : file_bytes(file);
  if (!verified(read.file_signature.data(), message, key)) throw UpdateError(std::string(kFailed));
  return std::move(read.trusted_comment);
}

}  // namespace quenlow::services::updater
