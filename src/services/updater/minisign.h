// Minisign signatures over Ed25519 (libsodium): the public key, the signature file and the check
// of a file against both, trusted comment included. Pure but for reading the file; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quenlow::services::updater {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

// The key from its base64 line ("RW…"), from a whole public-key file, or from the base64 of
// that file's text. Throws UpdateError.
MinisignKey parse_public_key(std::string_view text);

// The trusted comment of the signature file's text `signature`, once the key id and the global
// signature over the file's signature and the comment hold: what the comment says was signed
// with the key together with the file's signature, before the file itself is at hand. Throws
// UpdateError when anything does not hold.
std::string verified_trusted_comment(const MinisignKey& key, std::string_view signature);

// Checks `file` against the signature file's text `signature`: the key id, the global signature
// over the trusted comment and the signature over the file (over its BLAKE2b-512 hash for the
// prehashed "ED" form). Answers the trusted comment; throws UpdateError when anything does not
// hold.
std::string verify_file(const MinisignKey& key, std::string_view signature,
                        const std::filesystem::path& file);

}  // namespace quenlow::services::updater
