// GenerateVideo: one clip of at most 15 seconds from a shot prompt with the user's video model.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "services/tools/media_tool.h"
#include "services/tools/schema.h"
#include "services/tools/tool_args.h"
#include "services/tools/tool_objects.h"
#include "support/text/trim.h"

namespace quenlow::services::tools {
namespace {

constexpr std::uint64_t kMaxSeconds = 15;

class GenerateVideoTool final : public Tool {
 public:
  std::string_view name() const override { return "GenerateVideo"; }
  std::string_view description() const override {
    return "Generates a video clip with the user's selected video-generation model. Each call "
           "produces AT MOST 15 seconds of footage. For longer content, split the storyboard "
           "into shots (<=15s each) and call this tool once per shot, then concatenate with "
           "ffmpeg.\n"
           "\n"
           "Usage:\n"
           "- prompt (required): a detailed English prompt describing the shot — subject, "
           "action, scene, camera movement, lighting, cinematic style, character appearance\n"
           "- seconds (optional): clip duration in seconds, 1-15 (default 15)\n"
           "- resolution (optional): \"480p\" | \"720p\" | \"1080p\" | \"4k\" (default \"720p\", "
           "higher = more expensive)\n"
           "- image (optional): absolute path to a character reference image on disk (e.g. the "
           "character portrait from characters.md) to keep characters and art style consistent\n"
           "\n"
           "The tool returns the generated video URL(s). Present each result to the user with a "
           "markdown link or playable media line so the client renders a preview.";
  }
  json::Value input_schema() const override {
    json::Value seconds = property("integer", "Clip duration in seconds (max 15 per call)");
    seconds["minimum"] = 1;
    seconds["maximum"] = 15;
    json::Value resolution =
        property("string", "Output resolution; higher costs more credits per second");
    resolution["enum"] = {"480p", "720p", "1080p", "4k"};
    return object_schema(
        {{"prompt", property("string",
                             "Detailed English prompt for the video generation model (shot "
                             "description, camera movement, lighting, style)")},
         {"seconds", std::move(seconds)},
         {"resolution", std::move(resolution)},
         {"image", property("string",
                            "Optional absolute path to a character reference image for "
                            "consistency")}},
        {"prompt"});
  }
  bool is_read_only() const override { return false; }

 protected:
  // "image" is offered but not read: no reference image reaches the request.
  std::string run(const json::Value& args, const ToolContext& context) const override {
    const std::string* prompt = string_arg(args, "prompt");
    if (prompt == nullptr || text::trim(*prompt).empty()) {
      throw ToolError("缺少必填参数 prompt（英文分镜提示词）");
    }
    require_media_model(media::MediaKind::kVideo, context.video_model);

    const std::optional<std::uint64_t> given = non_negative_integer_arg(args, "seconds");
    const std::uint64_t seconds = !given        ? kMaxSeconds
                                  : *given == 0 ? 1
                                                : std::min(*given, kMaxSeconds);
    const std::string* given_resolution = string_arg(args, "resolution");
    const std::string resolution =
        given_resolution && !given_resolution->empty() ? *given_resolution : "720p";
    const std::string content =
        fmt::format("{}. Video duration: {} seconds. Resolution: {}.",
                    media::strip_trailing_full_stops(*prompt), seconds, resolution);

    return run_media_request(
        context, media::MediaKind::kVideo, media::chat_media_body(context.video_model, content),
        {[&](const std::string& text) {
           return fmt::format(
               "视频片段生成完成（{} 秒，{}）。以下为模型返回内容，请把其中的视频以可播放形式呈现给"
               "用户：\n{}",
               seconds, resolution, text);
         },
         [&](const std::string& list) {
           return fmt::format(
               "视频片段生成完成（{} 秒，{}）。请把以下视频以可播放形式呈现给用户：\n{}", seconds,
               resolution, list);
         }});
  }
};

}  // namespace

const Tool& generate_video_tool() {
  static const GenerateVideoTool kTool;
  return kTool;
}

}  // namespace quenlow::services::tools
