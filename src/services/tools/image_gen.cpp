// GenerateImage: the final artwork from a detailed English prompt with the user's image model.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "services/tools/media_tool.h"
#include "services/tools/schema.h"
#include "services/tools/tool_args.h"
#include "services/tools/tool_objects.h"
#include "support/text/trim.h"

namespace quenlow::services::tools {
namespace {

constexpr std::uint64_t kMaxImages = 4;

class GenerateImageTool final : public Tool {
 public:
  std::string_view name() const override { return "GenerateImage"; }
  std::string_view description() const override {
    return "Generates an image with the user's selected image-generation model. Use this to "
           "produce the FINAL artwork (poster, illustration, logo, etc.) after you have analyzed "
           "the source materials and composed a detailed English prompt.\n"
           "\n"
           "Usage:\n"
           "- prompt (required): a rich English prompt describing the image — style, subject, "
           "composition, colors, lighting, text on the poster, quality tags; include the "
           "aspect-ratio instruction if it matters\n"
           "- aspect_ratio (optional): \"1:1\" | \"16:9\" | \"9:16\" | \"3:4\" | \"4:3\" (default "
           "\"1:1\")\n"
           "- n (optional): number of variations, 1-4 (default 1)\n"
           "\n"
           "The tool returns the generated image URL(s). Present each result to the user as a "
           "single line in markdown image format: ![description](url) so the client renders a "
           "preview card with download button.";
  }
  json::Value input_schema() const override {
    json::Value aspect_ratio = property("string", "Desired aspect ratio of the output image");
    aspect_ratio["enum"] = {"1:1", "16:9", "9:16", "3:4", "4:3"};
    json::Value count = property("integer", "Number of image variations to generate");
    count["minimum"] = 1;
    count["maximum"] = 4;
    return object_schema(
        {{"prompt", property("string", "Detailed English prompt for the image generation model")},
         {"aspect_ratio", std::move(aspect_ratio)},
         {"n", std::move(count)}},
        {"prompt"});
  }
  bool is_read_only() const override { return false; }

 protected:
  std::string run(const json::Value& args, const ToolContext& context) const override {
    const std::string* prompt = string_arg(args, "prompt");
    if (prompt == nullptr || text::trim(*prompt).empty()) {
      throw ToolError("缺少必填参数 prompt（英文提示词）");
    }
    require_media_model(media::MediaKind::kImage, context.image_model);

    const std::string* given_ratio = string_arg(args, "aspect_ratio");
    const std::string ratio = given_ratio && !given_ratio->empty() ? *given_ratio : "1:1";
    const std::optional<std::uint64_t> n = non_negative_integer_arg(args, "n");
    const std::uint64_t count = !n || *n == 0 ? 1 : std::min(*n, kMaxImages);
    const std::string variations =
        count >= 2 ? fmt::format(". Generate {} different variations.", count) : std::string();
    const std::string content = fmt::format(
        "{}. Aspect ratio: {}{}", media::strip_trailing_full_stops(*prompt), ratio, variations);

    return run_media_request(
        context, media::MediaKind::kImage, media::chat_media_body(context.image_model, content),
        {[&](const std::string& text) {
           return fmt::format(
               "图片生成完成（{}，{} 张）。以下为模型返回内容，请把其中的图片以 `![描述](URL)` "
               "单行格式呈现给用户：\n{}",
               ratio, count, text);
         },
         [&](const std::string& list) {
           return fmt::format(
               "图片生成完成（{}，{} 张）。请把以下图片以 `![描述](URL)` 单行格式呈现给用户：\n{}",
               ratio, count, list);
         }});
  }
};

}  // namespace

const Tool& generate_image_tool() {
  static const GenerateImageTool kTool;
  return kTool;
}

}  // namespace quenlow::services::tools
