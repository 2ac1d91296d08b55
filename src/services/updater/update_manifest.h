// The update manifest the account server answers at "/api/app/latest":
// {"version", "notes", "pub_date", "platforms": {"linux-x86_64": {"url", "signature"}}}, where
// "signature" is the base64 of the minisign signature file's text. Pure; any thread.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "services/updater/version_order.h"
#include "support/json/record.h"
#include "support/json/value.h"

namespace quenlow::services::updater {

inline constexpr std::string_view kManifestPath = "/api/app/latest";
inline constexpr std::string_view kPlatform = "linux-x86_64";

struct PlatformPackage {
  std::string url;
  std::string signature;
  static constexpr auto json_record() {
    return json::record("PlatformPackage", json::field("url", &PlatformPackage::url),
                        json::field("signature", &PlatformPackage::signature));
  }
};

struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, PlatformPackage> platforms;
  static constexpr auto json_record() {
    return json::record("UpdateManifest", json::field("version", &UpdateManifest::version),
                        json::field("notes", &UpdateManifest::notes),
                        json::field("pub_date", &UpdateManifest::pub_date),
                        json::field("platforms", &UpdateManifest::platforms));
  }
};

// What a check found: the manifest's own text, its version and this platform's package.
struct AvailableUpdate {
  json::Value raw;
  SemanticVersion version;
  std::string version_text;
  std::string notes;
  std::string date;
  PlatformPackage package;
};

// Reads the manifest `text`; throws UpdateError when it is not a manifest, its version is not a
// semantic version or it names no package for this platform.
AvailableUpdate read_manifest(std::string_view text);

// The signature file's text from the manifest's base64; throws UpdateError.
std::string signature_text(const PlatformPackage& package);

// A release's package is signed with the trusted comment "quenlow VERSION", VERSION being the
// manifest's version text, so the version installed is the one the signature names.
inline constexpr std::string_view kSignedVersionPrefix = "quenlow ";

// The version text the trusted comment names, none when it is not of that form.
std::optional<std::string> signed_version(std::string_view trusted_comment);

}  // namespace quenlow::services::updater
