#include "services/updater/updater.h"

#include <fcntl.h>
#include <unistd.h>

#include <compare>
#include <fstream>

#include "services/updater/minisign.h"
#include "services/updater/update_error.h"
#include "support/http/client.h"
#include "support/log/logger.h"

namespace quenlow::services::updater {
namespace {

auto updater_log() {
  return log::logger("quenlow::services::updater");
}

constexpr std::string_view kUnreachable = "无法连接到更新服务器";
constexpr std::string_view kDownloadFailed = "下载更新失败，请检查网络后重试";

// Removes the downloaded file on every way out.
struct TempFile {
  std::filesystem::path path;
  ~TempFile() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(path, ignored);
  }
};

std::filesystem::path make_download_file(const InstallFolder& folder) {
  std::string pattern =
      (folder.root.parent_path() / ("." + folder.root.filename().string() + ".download-XXXXXX"))
          .string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw UpdateError("无法在程序目录旁保存下载的更新");
  ::close(fd);
  return pattern;
}

std::optional<std::uint64_t> content_length(const http::ResponseStream& response) {
  auto text = response.header("Content-Length");
  if (!text) return std::nullopt;
  try {
    return std::stoull(std::string(*text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

Updater::Updater(account::AccountClient account, std::shared_ptr<const http::Client> http,
                 UpdaterOptions options)
    : account_(std::move(account)),
      http_(http ? std::move(http) : std::make_shared<const http::Client>()),
      options_(std::move(options)) {}

std::optional<AvailableUpdate> Updater::check(const runtime::CancellationToken& token) {
  account::AccountCall call{kManifestPath, ""};
  call.get = true;
  call.connect_timeout = options_.connect_timeout;
  call.total_timeout = options_.check_timeout;
  std::string body;
  try {
    http::ResponseStream response = account_.open(call, token);
    if (response.status() == 204) return std::nullopt;
    if (!response.head().is_success()) {
      throw UpdateError("更新服务器返回错误（HTTP " + std::to_string(response.status()) + "）");
    }
    body = response.read_body();
  } catch (const account::AccountError& error) {
    if (error.kind() == account::AccountError::Kind::kSignedOut) throw UpdateError(error.what());
    updater_log()->warn("update check failed: {}", error.detail());
    throw UpdateError(std::string(kUnreachable));
  } catch (const http::Error& error) {
    updater_log()->warn("update check failed: {}", error.what());
    throw UpdateError(std::string(kUnreachable));
  }
  AvailableUpdate update = read_manifest(body);
  auto current = parse_version(options_.current_version);
  const bool newer = current && compare_versions(update.version, *current) > 0;
  std::lock_guard lock(mutex_);
  pending_.reset();
  if (!newer) return std::nullopt;
  pending_ = update;
  return update;
}

std::filesystem::path Updater::download_and_install(const DownloadObserver& observer,
                                                    const runtime::CancellationToken& token) {
  std::optional<AvailableUpdate> update;
  {
    std::lock_guard lock(mutex_);
    if (installing_) throw UpdateError("更新正在进行中");
    update = pending_;
    if (update) installing_ = true;
  }
  if (!update) throw UpdateError("没有可安装的更新，请先检查更新");
  struct Release {
    Updater& self;
    ~Release() {
      std::lock_guard lock(self.mutex_);
      self.installing_ = false;
    }
  } release{*this};

  auto current = parse_version(options_.current_version);
  if (!current || compare_versions(update->version, *current) <= 0) {
    throw UpdateError("版本 v" + update->version_text + " 不比当前版本新，未安装");
  }
  if (options_.public_key.empty()) throw UpdateError("此版本没有内置更新签名公钥，无法安装更新");
  const MinisignKey key = parse_public_key(options_.public_key);
  const std::string signature = signature_text(update->package);
  std::optional<InstallFolder> folder = options_.install_folder();
  if (!folder) throw UpdateError("当前运行的程序不是安装版本，无法自动更新");
  require_writable(*folder);

  TempFile package{download(*update, *folder, observer, token)};
  verify_file(key, signature, package.path);
  install_package(*folder, package.path);
  updater_log()->info("installed version {} into {}", update->version_text, folder->root.string());
  std::lock_guard lock(mutex_);
  pending_.reset();
  return folder->program_path();
}

std::filesystem::path Updater::download(const AvailableUpdate& update, const InstallFolder& folder,
                                        const DownloadObserver& observer,
                                        const runtime::CancellationToken& token) const {
  TempFile file{make_download_file(folder)};
  http::Request request = http::Request::get(update.package.url);
  request.connect_timeout = options_.connect_timeout;
  request.total_timeout = options_.download_timeout;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> expected;
  try {
    http::ResponseStream response = http_->open(request, token);
    if (!response.head().is_success()) {
      throw UpdateError("下载更新失败（HTTP " + std::to_string(response.status()) + "）");
    }
    expected = content_length(response);
    std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
    if (observer.started) observer.started(expected);
    while (auto chunk = response.read_chunk()) {
      out.write(chunk->data(), static_cast<std::streamsize>(chunk->size()));
      if (!out) throw UpdateError("无法保存下载的更新，磁盘可能已满");
      received += chunk->size();
      if (observer.progressed) observer.progressed(chunk->size());
    }
    out.close();
    if (!out) throw UpdateError("无法保存下载的更新，磁盘可能已满");
  } catch (const http::Error& error) {
    updater_log()->warn("update download failed after {} bytes: {}", received, error.what());
    throw UpdateError(std::string(kDownloadFailed));
  }
  if (expected && received != *expected) {
    throw UpdateError("下载的更新安装包不完整（收到 " + std::to_string(received) + " 字节，应为 " +
                      std::to_string(*expected) + " 字节），未安装");
  }
  if (observer.finished) observer.finished();
  return std::exchange(file.path, {});
}

}  // namespace quenlow::services::updater
