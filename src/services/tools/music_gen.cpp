// GenerateMusic: one track, a song with the model's lyrics or an instrumental piece, with the
// user's music model.
#include <fmt/format.h>

#include "services/tools/media_tool.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/json/json.h"
#include "support/text/trim.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::tools {
namespace {

constexpr std::string_view kMusicGenDescription =
    "Generates a piece of music with the user's selected music-generation model "
    "(music-3.0). One call produces ONE track.\n"
    "\n"
    "Usage:\n"
    "- prompt (required): music description — genre, mood, tempo, scene, instruments "
    "(Chinese or English, e.g. \"流行音乐, 难过, 适合在下雨的晚上\")\n"
    "- lyrics (optional): the song lyrics with section tags like [Verse], [Chorus], "
    "[Intro], [Outro], one line per phrase separated by \\n — REQUIRED when instrumental "
    "is false (vocal song)\n"
    "- instrumental (optional): true = pure instrumental music without vocals (then "
    "lyrics is ignored), false = vocal song with lyrics (default false)\n"
    "- title (optional): track title for the delivered file name\n"
    "\n"
    "The tool returns the generated audio URL. Present the result to the user as a single "
    "full-width line containing ONLY the audio link (markdown link or bare URL) so the "
    "client renders an inline audio player with a download button, then show the "
    "lyrics/story you composed.";

// Used for the schema's required prompt and again by generate_music when the prompt holds only
// blanks.
constexpr std::string_view kMusicPromptRequired = "缺少必填参数 prompt（音乐风格/情绪描述）";

struct GenerateMusicArgs {
  std::string prompt;
  std::string lyrics;
  // With this default, a call that leaves the field out is a vocal song and must bring lyrics.
  bool instrumental = false;
  std::optional<std::string> title;  // offered but not read

  static constexpr auto json_record() {
    return json::record(
        "GenerateMusicArgs",
        json::field("prompt", &GenerateMusicArgs::prompt)
            .describe("音乐描述：风格、情绪、节奏、场景、乐器（中英文均可，如「流行音乐, 难过, "
                      "适合在下雨的晚上」）")
            .required(kMusicPromptRequired),
        json::field("lyrics", &GenerateMusicArgs::lyrics)
            .describe("歌词（演唱模式必填，纯音乐忽略）：每行一句，用 \\n 分隔，支持 "
                      "[Verse]/[Chorus]/[Intro]/[Bridge]/[Outro] 结构标签"),
        json::field("instrumental", &GenerateMusicArgs::instrumental)
            .describe("是否纯音乐（无人声）：true 时忽略歌词，false 时必须有歌词（默认 false）"),
        json::field("title", &GenerateMusicArgs::title)
            .describe("曲目名称（可选，用于交付时展示）"));
  }
};

// "title" is offered but not read: it reaches neither the request nor the result.
std::string generate_music(const GenerateMusicArgs& args, const ToolContext& context) {
  // Checks run in the order prompt, lyrics, model, so a call with several faults reports the first
  // of these. Trimming serves the tests alone: prompt and lyrics are sent just as they came, with
  // their outer blanks and line breaks.
  const std::string* prompt = &args.prompt;
  if (text::trim(*prompt).empty()) throw ToolError(std::string(kMusicPromptRequired));
  const bool instrumental = args.instrumental;
  const std::string& lyrics = args.lyrics;
  // Lyrics of nothing but blanks count as missing. An instrumental call skips this test, so it may
  // come with empty lyrics.
  if (!instrumental && text::trim(lyrics).empty()) {
    throw ToolError(
        "演唱模式（有人声）需要歌词：请先创作完整歌词（可用 [Verse]/[Chorus] "
        "等结构标签），再调用本工具。纯音乐请设置 instrumental=true。");
  }
  // Stands before the body is built, so without a music model no request is made.
  require_media_model(media::MediaKind::kMusic, context.music_model);

  // A fresh id per call: two calls with the same arguments are two tracks.
  json::Value body = json::Value::object();
  body["model"] = context.music_model;
  body["prompt"] = *prompt;
  // Sent in both modes, as an empty string when the call gave none; the instrumental flag beside
  // it tells the service which kind of track is wanted.
  body["lyrics"] = lyrics;
  body["instrumental"] = instrumental;
  body["request_id"] = uuid::new_v4();
  // Only for the success texts below; the request itself carries the boolean.
  const std::string mode = instrumental ? "纯音乐" : "演唱";

  // The body goes out as serialized JSON, unlike the image tool's ChatMedia, because lyrics, the
  // flag and the request id need fields of their own. The first lambda words an answer that has
  // content, the second one that has only addresses. Both refer to the local mode, which outlives
  // them since the call finishes before this function returns.
  return run_media_request(
      context, media::MediaKind::kMusic, json::dump(body),
      {[&](const std::string& text) {
         return fmt::format(
             "音乐生成完成（{}）。以下为模型返回内容，请把其中的音频链接以可播放形式呈现给用户："
             "\n{}",
             mode, text);
       },
       [&](const std::string& list) {
         return fmt::format("音乐生成完成（{}）。请把以下音频链接以可播放形式呈现给用户：\n{}",
                            mode, list);
       }});
}

}  // namespace

// constinit makes the compiler reject this object if it would need code to run at startup, so
// other static initializers can refer to it whatever their order.
constinit const Tool kGenerateMusicTool =
    tool<&generate_music>("GenerateMusic", kMusicGenDescription, kWrites);

}  // namespace quenlow::services::tools
