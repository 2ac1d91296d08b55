#include "host/headless/web_bridge_assets.h"

#include "host/assets/asset.h"
#include "host/headless/web_bridge_page.h"

namespace quenlow::host::headless {

AssetSource embedded_assets() {
  return
      [](std::string_view request_path, std::string_view page_origin) -> std::optional<WebAsset> {
        auto asset = assets::find_asset(request_path);
        if (!asset) return std::nullopt;
        WebAsset served{std::move(asset->body), std::string(asset->mime), {}};
        const std::string frame = std::string(page_origin) + std::string(kDeliverablePath);
        for (auto& [name, value] : assets::page_headers(*asset, page_origin, frame)) {
          // The type goes out once, as the content's own.
          if (name != "Content-Type")
            served.headers.emplace_back(std::move(name), std::move(value));
        }
        return served;
      };
}

}  // namespace quenlow::host::headless
