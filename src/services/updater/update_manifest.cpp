#include "services/updater/update_manifest.h"

#include <sodium.h>

#include <vector>

#include "services/updater/update_error.h"
#include "support/json/io.h"
#include "support/json/json.h"
#include "support/log/logger.h"

namespace quenlow::services::updater {

AvailableUpdate read_manifest(std::string_view text) {
  UpdateManifest manifest;
  json::Value raw;
  try {
    raw = json::parse(text);
    manifest = json::from_value<UpdateManifest>(raw);
  } catch (const std::exception& error) {
    log::logger("quenlow::services::updater")->warn("update manifest refused: {}", error.what());
    throw UpdateError("更新服务器返回的更新信息无法识别");
  }
  auto version = parse_version(manifest.version);
  if (!version) throw UpdateError("更新信息中的版本号无效：" + manifest.version);
  auto found = manifest.platforms.find(std::string(kPlatform));
  if (found == manifest.platforms.end()) {
    throw UpdateError("更新信息中没有适用于本平台（" + std::string(kPlatform) + "）的安装包");
  }
  return {std::move(raw),
          *version,
          manifest.version,
          manifest.notes.value_or(""),
          manifest.pub_date.value_or(""),
          found->second};
}

std::string signature_text(const PlatformPackage& package) {
  const std::string& base64 = package.signature;
  std::vector<unsigned char> out(base64.size());
  std::size_t length = 0;
  if (sodium_init() < 0 ||
      sodium_base642bin(out.data(), out.size(), base64.data(), base64.size(), " \r\n", &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw UpdateError("更新安装包的签名格式无效");
  }
  return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length)};
}

std::optional<std::string> signed_version(std::string_view trusted_comment) {
  if (!trusted_comment.starts_with(kSignedVersionPrefix)) return std::nullopt;
  std::string_view version = trusted_comment.substr(kSignedVersionPrefix.size());
  if (!parse_version(version)) return std::nullopt;
  return std::string(version);
}

}  // namespace quenlow::services::updater
