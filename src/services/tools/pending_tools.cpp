// The registry entries of tools that other parts of the program build: their definitions now,
// their bodies with their subsystems. A subsystem that builds one defines its accessor in the
// tool's own file and removes its entry here.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "services/tools/pending_tool.h"
#include "services/tools/schema.h"
#include "services/tools/tool_objects.h"

namespace quenlow::services::tools {

std::string PendingTool::run(const json::Value& /*args*/, const ToolContext& /*context*/) const {
  throw ToolError(fmt::format("tool {} is not available yet", name_));
}

namespace {

json::Value task_schema() {
  return object_schema(
      {{"description", property("string", "A short description of the subtask (3-5 words)")},
       {"prompt", property("string", "The detailed prompt for the sub-agent")}},
      {"description", "prompt"});
}

json::Value generate_image_schema() {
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

json::Value generate_video_schema() {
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

json::Value generate_music_schema() {
  return object_schema(
      {{"prompt",
        property("string",
                 "音乐描述：风格、情绪、节奏、场景、乐器（中英文均可，如「流行音乐, 难过, "
                 "适合在下雨的晚上」）")},
       {"lyrics", property("string",
                           "歌词（演唱模式必填，纯音乐忽略）：每行一句，用 \\n 分隔，支持 "
                           "[Verse]/[Chorus]/[Intro]/[Bridge]/[Outro] 结构标签")},
       {"instrumental",
        property("boolean",
                 "是否纯音乐（无人声）：true 时忽略歌词，false 时必须有歌词（默认 false）")},
       {"title", property("string", "曲目名称（可选，用于交付时展示）")}},
      {"prompt"});
}

}  // namespace

const Tool& task_tool() {
  static const PendingTool kTool(
      "Task",
      "Spawns a sub-agent to handle a subtask. The sub-agent runs independently with its own "
      "context and limited tool set. Use for parallelization or context isolation.",
      task_schema, false);
  return kTool;
}

const Tool& generate_image_tool() {
  static const PendingTool kTool(
      "GenerateImage",
      "Generates an image with the user's selected image-generation model. Use this to produce "
      "the FINAL artwork (poster, illustration, logo, etc.) after you have analyzed the source "
      "materials and composed a detailed English prompt.\n"
      "\n"
      "Usage:\n"
      "- prompt (required): a rich English prompt describing the image — style, subject, "
      "composition, colors, lighting, text on the poster, quality tags; include the aspect-ratio "
      "instruction if it matters\n"
      "- aspect_ratio (optional): \"1:1\" | \"16:9\" | \"9:16\" | \"3:4\" | \"4:3\" (default "
      "\"1:1\")\n"
      "- n (optional): number of variations, 1-4 (default 1)\n"
      "\n"
      "The tool returns the generated image URL(s). Present each result to the user as a single "
      "line in markdown image format: ![description](url) so the client renders a preview card "
      "with download button.",
      generate_image_schema, false);
  return kTool;
}

const Tool& generate_video_tool() {
  static const PendingTool kTool(
      "GenerateVideo",
      "Generates a video clip with the user's selected video-generation model. Each call "
      "produces AT MOST 15 seconds of footage. For longer content, split the storyboard into "
      "shots (<=15s each) and call this tool once per shot, then concatenate with ffmpeg.\n"
      "\n"
      "Usage:\n"
      "- prompt (required): a detailed English prompt describing the shot — subject, action, "
      "scene, camera movement, lighting, cinematic style, character appearance\n"
      "- seconds (optional): clip duration in seconds, 1-15 (default 15)\n"
      "- resolution (optional): \"480p\" | \"720p\" | \"1080p\" | \"4k\" (default \"720p\", "
      "higher = more expensive)\n"
      "- image (optional): absolute path to a character reference image on disk (e.g. the "
      "character portrait from characters.md) to keep characters and art style consistent\n"
      "\n"
      "The tool returns the generated video URL(s). Present each result to the user with a "
      "markdown link or playable media line so the client renders a preview.",
      generate_video_schema, false);
  return kTool;
}

const Tool& generate_music_tool() {
  static const PendingTool kTool(
      "GenerateMusic",
      "Generates a piece of music with the user's selected music-generation model (music-3.0). "
      "One call produces ONE track.\n"
      "\n"
      "Usage:\n"
      "- prompt (required): music description — genre, mood, tempo, scene, instruments (Chinese "
      "or English, e.g. \"流行音乐, 难过, 适合在下雨的晚上\")\n"
      "- lyrics (optional): the song lyrics with section tags like [Verse], [Chorus], [Intro], "
      "[Outro], one line per phrase separated by \\n — REQUIRED when instrumental is false "
      "(vocal song)\n"
      "- instrumental (optional): true = pure instrumental music without vocals (then lyrics is "
      "ignored), false = vocal song with lyrics (default false)\n"
      "- title (optional): track title for the delivered file name\n"
      "\n"
      "The tool returns the generated audio URL. Present the result to the user as a single "
      "full-width line containing ONLY the audio link (markdown link or bare URL) so the client "
      "renders an inline audio player with a download button, then show the lyrics/story you "
      "composed.",
      generate_music_schema, false);
  return kTool;
}

}  // namespace quenlow::services::tools
