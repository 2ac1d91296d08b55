#include "services/agent/run/image_step.h"

#include <string_view>
#include <vector>

namespace quenlow::services::agent {
namespace {

constexpr std::string_view kMarker = "[Image loaded: id=";

void collect_from(std::string_view content, const tools::LoadedImageCache::Map& images,
                  std::set<std::string>& injected, std::vector<std::string>& urls) {
  std::size_t at = 0;
  while ((at = content.find(kMarker, at)) != std::string_view::npos) {
    const std::size_t start = at + kMarker.size();
    std::size_t end = content.find(']', start);
    if (end == std::string_view::npos) end = content.size();
    std::string id(content.substr(start, end - start));
    at = end;
    if (id.empty()) continue;
    if (!injected.insert(id).second || images.empty()) continue;
    if (auto found = images.find(id); found != images.end()) urls.push_back(found->second);
  }
}

}  // namespace

void inject_loaded_images(records::Conversation& conversation, const tools::LoadedImageCache& cache,
                          std::set<std::string>& injected) {
  std::vector<std::string> urls;
  cache.with_images([&](const tools::LoadedImageCache::Map& images) {
    for (auto message = conversation.rbegin(); message != conversation.rend(); ++message) {
      if (message->role == "user") break;
      if (message->role != "tool") continue;
      const std::string* content = records::content_text(*message);
      collect_from(content ? std::string_view(*content) : std::string_view(), images, injected,
                   urls);
    }
  });
  if (urls.empty()) return;
  std::vector<records::ContentPart> parts;
  parts.reserve(urls.size() + 1);
  parts.emplace_back(records::TextPart{std::string(kImageNote)});
  for (std::string& url : urls) parts.emplace_back(records::ImagePart{{std::move(url)}});
  records::ChatCompletionMessage message;
  message.content = std::move(parts);
  message.role = "user";
  conversation.push_back(std::move(message));
}

}  // namespace quenlow::services::agent
