#include <algorithm>

#include "host/assets/asset.h"
#include "support/log/logger.h"
#include "support/text/hex_digit.h"
#include "support/text/utf8.h"

namespace quenlow::host::assets {

namespace {

constexpr std::string_view kPageDocument = "index.html";

// "%41" becomes "A"; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = text::hex_digit_value(text[i + 1]);
      int low = text::hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Steps 1 to 3 of the lookup: the decoded path without its one leading "/", or "index.html".
std::string request_to_path(std::string_view request_path) {
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = text::to_utf8_lossy(percent_decode(request_path));
  if (path.empty()) return std::string(kPageDocument);
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::string key_of(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      key += '/';
      key += path.substr(start, end - start);
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

const Entry* find_entry(std::span<const Entry> table, std::string_view key) {
  auto found =
      std::lower_bound(table.begin(), table.end(), key,
                       [](const Entry& entry, std::string_view k) { return entry.key < k; });
  if (found == table.end() || found->key != key) return nullptr;
  return &*found;
}

// The entry under the key of `path` with its decoded bytes; none when absent or undecodable.
std::optional<std::pair<const Entry*, std::string>> load(std::span<const Entry> table,
                                                         std::string_view path) {
  const Entry* entry = find_entry(table, key_of(path));
  if (!entry) return std::nullopt;
  auto body = decompress(entry->data);
  if (!body) return std::nullopt;
  return std::make_pair(entry, std::move(*body));
}

}  // namespace

std::string asset_key(std::string_view request_path) {
  return key_of(request_to_path(request_path));
}

std::string not_found_text(std::string_view request_path) {
  return "asset not found: " + std::string(request_path);
}

std::optional<Asset> find_asset(std::span<const Entry> table, std::string_view request_path) {
  std::string path = request_to_path(request_path);
  auto found = load(table, path);
  for (const std::string& fallback :
       {path + ".html", path + "/index.html", std::string(kPageDocument)}) {
    if (found) break;
    log::logger("quenlow::host::assets")->debug("asset {} not found; trying {}", path, fallback);
    found = load(table, fallback);
  }
  if (!found) return std::nullopt;
  auto& [entry, body] = *found;
  Asset asset{entry->key, mime_type_for(path, body), std::move(body)};
  if (asset.path.ends_with(".html")) asset.body = text::to_utf8_lossy(asset.body);
  return asset;
}

std::optional<Asset> find_asset(std::string_view request_path) {
  return find_asset(embedded_table(), request_path);
}

}  // namespace quenlow::host::assets
