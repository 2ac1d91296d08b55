// GenerateVideo: one clip of at most 15 seconds from a shot prompt with the user's video model.
#include <fmt/format.h>

#include "services/tools/media_tool.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/text/trim.h"

namespace quenlow::services::tools {
namespace {

// Schema bound, default and clamp in one. The tool description and the text of the `seconds` field
// spell out 15 themselves, so a change here has to reach them too.
constexpr std::uint64_t kMaxSeconds = 15;

constexpr std::string_view kVideoGenDescription =
    "Generates a video clip with the user's selected video-generation model. Each call "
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

// Reported for an absent prompt by the argument reader and for a blank one by generate_video, so
// both cases read the same to the model.
constexpr std::string_view kPromptRequired = "缺少必填参数 prompt（英文分镜提示词）";
constexpr std::string_view kResolutions[] = {"480p", "720p", "1080p", "4k"};

struct GenerateVideoArgs {
  std::string prompt;
  // Optional so that generate_video can tell an absent duration, which becomes 15, from a given 0,
  // which becomes 1.
  std::optional<std::uint64_t> seconds;
  // Empty stands for not given and becomes "720p".
  std::string resolution;
  std::optional<std::string> image;  // offered but not read

  static constexpr auto json_record() {
    return json::record(
        "GenerateVideoArgs",
        json::field("prompt", &GenerateVideoArgs::prompt)
            .describe("Detailed English prompt for the video generation model (shot "
                      "description, camera movement, lighting, style)")
            .required(kPromptRequired),
        json::field("seconds", &GenerateVideoArgs::seconds)
            .describe("Clip duration in seconds (max 15 per call)")
            .range(1, kMaxSeconds),
        json::field("resolution", &GenerateVideoArgs::resolution)
            .describe("Output resolution; higher costs more credits per second")
            .one_of(kResolutions),
        json::field("image", &GenerateVideoArgs::image)
            .describe("Optional absolute path to a character reference image for consistency"));
  }
};

// "image" is offered but not read: no reference image reaches the request.
std::string generate_video(const GenerateVideoArgs& args, const ToolContext& context) {
  const std::string* prompt = &args.prompt;
  // A prompt of blanks is still a string and so passes the reader's required check; it is caught
  // here, before any request is made.
  if (text::trim(*prompt).empty()) throw ToolError(std::string(kPromptRequired));
  require_media_model(media::MediaKind::kVideo, context.video_model);

  const std::optional<std::uint64_t> given = args.seconds;
  // Out-of-range durations are adjusted, not refused: absent gives 15, 0 gives 1, 8 stays 8 and 40
  // becomes 15.
  const std::uint64_t seconds = !given        ? kMaxSeconds
                                : *given == 0 ? 1
                                              : std::min(*given, kMaxSeconds);
  const std::string resolution = args.resolution.empty() ? "720p" : args.resolution;
  // Duration and resolution reach the model only as words in this text. The prompt's own trailing
  // full stops go first because the format adds one: "A cat runs." with 8 seconds and no
  // resolution becomes "A cat runs. Video duration: 8 seconds. Resolution: 720p."
  const std::string content =
      fmt::format("{}. Video duration: {} seconds. Resolution: {}.",
                  media::strip_trailing_full_stops(*prompt), seconds, resolution);

  // The two callbacks word the result, one around the model's reply text and one around a list of
  // videos. They refer to the local `seconds` and `resolution`, so they must not be kept beyond
  // this call.
  return run_media_request(
      context, media::MediaKind::kVideo, media::ChatMedia{context.video_model, content},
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

}  // namespace

// constinit makes the compiler reject a row that would need run-time initialisation, so other
// static objects can use it whatever the order of start-up.
constinit const Tool kGenerateVideoTool =
    tool<&generate_video>("GenerateVideo", kVideoGenDescription, kWrites);

}  // namespace quenlow::services::tools
