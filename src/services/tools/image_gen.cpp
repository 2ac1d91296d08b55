// GenerateImage: the final artwork from a detailed English prompt with the user's image model.
#include <fmt/format.h>

#include "services/tools/media_tool.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/text/trim.h"

namespace quenlow::services::tools {
namespace {

// Bounds both the schema's range for n and the clamp in generate_image. The tool description
// spells out "1-4" by itself, so a new limit has to be written there too.
constexpr std::uint64_t kMaxImages = 4;

constexpr std::string_view kImageGenDescription =
    "Generates an image with the user's selected image-generation model. Use this to "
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

// Serves two cases: the schema's required prompt, and a prompt of nothing but blanks, which
// generate_image refuses.
constexpr std::string_view kPromptRequired = "缺少必填参数 prompt（英文提示词）";
// The default "1:1" is not taken from this list: generate_image and the tool description each name
// it themselves.
constexpr std::string_view kAspectRatios[] = {"1:1", "16:9", "9:16", "3:4", "4:3"};

struct GenerateImageArgs {
  std::string prompt;
  std::string aspect_ratio;
  std::optional<std::uint64_t> n;

  static constexpr auto json_record() {
    return json::record("GenerateImageArgs",
                        json::field("prompt", &GenerateImageArgs::prompt)
                            .describe("Detailed English prompt for the image generation model")
                            .required(kPromptRequired),
                        json::field("aspect_ratio", &GenerateImageArgs::aspect_ratio)
                            .describe("Desired aspect ratio of the output image")
                            .one_of(kAspectRatios),
                        json::field("n", &GenerateImageArgs::n)
                            .describe("Number of image variations to generate")
                            .range(1, kMaxImages));
  }
};

// Folds ratio and count into the prompt's own text, because the request carries just a model and
// one content string. Arguments are checked before the model, so a blank prompt is reported even
// when no image model is chosen.
std::string generate_image(const GenerateImageArgs& args, const ToolContext& context) {
  const std::string* prompt = &args.prompt;
  if (text::trim(*prompt).empty()) throw ToolError(std::string(kPromptRequired));
  require_media_model(media::MediaKind::kImage, context.image_model);

  const std::string ratio = args.aspect_ratio.empty() ? "1:1" : args.aspect_ratio;
  const std::optional<std::uint64_t> n = args.n;
  // A missing n and 0 both become 1, and a larger number is held to kMaxImages, so 9 would give 4.
  const std::uint64_t count = !n || *n == 0 ? 1 : std::min(*n, kMaxImages);
  // Starts with its own full stop because the ratio before it ends without one; for a single image
  // nothing is added.
  const std::string variations =
      count >= 2 ? fmt::format(". Generate {} different variations.", count) : std::string();
  // The prompt's closing full stops go first, since the format adds one. "A red fox" with no ratio
  // and n = 2 becomes "A red fox. Aspect ratio: 1:1. Generate 2 different variations."
  const std::string content = fmt::format(
      "{}. Aspect ratio: {}{}", media::strip_trailing_full_stops(*prompt), ratio, variations);

  // Both lambdas hold ratio and count by reference, which works because run_media_request calls
  // one of them before it returns. The count they print is the number asked for, not one taken
  // from the answer.
  return run_media_request(
      context, media::MediaKind::kImage, media::ChatMedia{context.image_model, content},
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

}  // namespace

constinit const Tool kGenerateImageTool =
    tool<&generate_image>("GenerateImage", kImageGenDescription, kWrites);

}  // namespace quenlow::services::tools
