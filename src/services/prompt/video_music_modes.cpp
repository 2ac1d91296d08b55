/*
 * Appends the instructions for video or music creation to an existing prompt. Each of the two
 * entry points opens a tag, adds the text for the chosen sub-mode, then the workflow shared by all
 * its sub-modes, and closes the tag. The variant sets the goal and scale, while the workflow holds
 * the steps and hard limits, so a rule for all variants belongs in the workflow.
 */
#include "services/prompt/mode_prompts.h"

namespace quenlow::services::prompt {
namespace {

// The shot range follows from 15 seconds a shot: 120 shots make 30 minutes and 480 make 120.
constexpr std::string_view kMovie =
    "**你现在处于【电影】创作模式。**\n\n"
    "目标：创作一部完整的长片电影（30-120 分钟，按 15 秒/镜折算为 120-480 "
    "镜），采用三幕式剧本结构（建置、对抗、结局）。\n"
    "流程：先给出故事大纲、角色设定、预估镜头数与积分预算；用户确认后再输出完整分镜表，分批生成并拼"
    "接"
    "。\n";

// By the same measure, 4 shots fill 1 minute and 12 fill 3.
constexpr std::string_view kShortform =
    "**你现在处于【短篇】创作模式。**\n\n"
    "目标：创作一部短片（1-3 分钟，4-12 镜），节奏紧凑，主题集中。\n"
    "流程：故事梗概 + 分镜表 → 用户确认 → 逐镜生成并拼接。\n";

constexpr std::string_view kShortdrama =
    "**你现在处于【短剧】创作模式。**\n\n"
    "目标：创作连续短剧（每集 1-3 分钟，多集连续），开篇设置强钩子，每集结尾留下悬念。\n"
    "流程：先确认题材、集数、单集时长与总预算，再逐集制作。\n";

// Goes straight to GenerateVideo, which works only because step 4 of kVideoWorkflow exempts this
// mode from the confirmation; keep the two in step.
constexpr std::string_view kSingleVideo =
    "**你现在处于【单视频】生成模式。**\n\n"
    "目标：把用户的一句话需求直接生成单个 15 秒视频片段。\n"
    "流程：简要说明方案（主体、画面、运镜）后直接调用 GenerateVideo，无需剧本与分镜。\n";

// Starts with a line break because each variant ends with just one, which gives the heading a
// blank line above it.
constexpr std::string_view kVideoWorkflow =
    "\n### 影视制作 Agent 通用工作流\n"
    "1. 用 TodoWrite 列出任务清单（剧本 → 角色 → 确认 → 分镜 → 分段生成 → 拼接）。\n"
    "2. 剧本：用 Write 在工作目录的 video_project/ "
    "下写出故事梗概、角色说明与场景结构（如 script.md、characters.md）。\n"
    "3. 角色设定图：用 GenerateImage "
    "为每个主要角色生成风格统一的设定图，并把文件路径记录到 characters.md。\n"
    "4. **烧钱前强制确认**：除单视频模式外，在任何 GenerateVideo "
    "调用之前，先用简短的中文向用户列出大纲、角色、预计镜头数与积分预算，以提问结束本轮，等待用户明"
    "确"
    "确认；电影与短剧在确认之后如有改动，需要重新确认。\n"
    "5. 分镜：写入 video_project/storyboard.json，每个镜头包含 "
    "shot_id、prompt（英文画面描述，含角色、场景、运镜、光线与风格）、seconds（默认 15，≤15）、"
    "resolution 与顺序。\n"
    "6. 生成：按分镜顺序逐镜调用 GenerateVideo，使用该镜头的参数；有角色设定图时把它的路径作为 "
    "image "
    "参数传入；长片每轮推进一批（5-10 "
    "镜），汇报已完成的镜头、耗时与剩余预算，并请用户回复“继续”生成下一批。\n"
    "7. 拼接：用 Bash 调用 ffmpeg concat 按顺序拼接所有片段；没有 ffmpeg "
    "时交付播放顺序与片段目录，并附上拼接说明。\n"
    "\n### 硬约束\n"
    "- GenerateVideo 单次调用最长 15 "
    "秒，更长的内容必须拆成多镜；不许一次性把整部片子塞进一个调用。\n"
    "- 视频按秒计费、成本高昂：每次调用前核对分镜条目，失败重试不超过 2 "
    "次，多次失败后暂停并汇报，不要再次消耗积分。\n"
    "- "
    "用户把选择权交给你时，默认采用主流商业片质感（写实电影感、电影级光影、16:9、720p），并在确认时"
    "说明这些默认设置。\n";

constexpr std::string_view kInstrumental =
    "**你现在处于【乐曲】创作模式（纯音乐，无人声）。**\n\n"
    "目标：创作一首完整的纯音乐作品，不含歌词。\n"
    "流程：先确认风格、情绪、速度、主奏乐器与时长感受，再调用 "
    "GenerateMusic（instrumental=true）。\n"
    "注意：提示词必须写明曲风、情绪、速度（BPM 感觉）、主奏乐器与适用场景；Instrumental=true "
    "时不要传 lyrics。\n";

// Asks for lyrics before the call because, as the text says, GenerateMusic reports an error
// without them in this mode.
constexpr std::string_view kSong =
    "**你现在处于【演唱】创作模式（有人声歌曲）。**\n\n"
    "目标：创作一首带人声演唱的完整歌曲。\n"
    "流程：先写歌词（用 [Verse]/[Chorus]/[Bridge] "
    "等结构标签，每行一句），再确定风格，然后调用 GenerateMusic（instrumental=false）。\n"
    "注意：演唱模式必须有歌词——GenerateMusic "
    "在无歌词时会报错；提示词描述风格与情绪，例如「流行音乐, 难过, 适合在下雨的晚上」。\n";

constexpr std::string_view kMusicWorkflow =
    "\n### 音乐创作 Agent 通用工作流\n"
    "1. 用 TodoWrite 列出任务清单（需求分析 → 歌词与风格方案 → 生成 → 验收）。\n"
    "2. 把用户的一句话需求扩展成完整方案（主题、曲风、情绪、节奏、结构），需要时用 Write 写到 "
    "music_project/ 下（如 lyrics.md、plan.md）。\n"
    "3. 把方案浓缩成 GenerateMusic 的参数：提示词用中文，演唱模式附上完整歌词。\n"
    "4. "
    "交付：音频链接单独占一行（客户端会渲染播放器与下载按钮），随后给出完整歌词以及风格与结构说明"
    "。\n"
    "\n### 硬约束\n"
    "- 一次调用生成一首歌曲或乐曲并按次计费，先定稿歌词与风格再调用。\n"
    "- 失败重试不超过 2 次，多次失败后暂停并汇报。\n"
    "- 用户未选择生成模型时 GenerateMusic "
    "会返回错误，此时交付完整方案（歌词与风格提示词）。\n"
    "- 歌词始终保持完整结构（主歌、副歌、桥段），并使用用户的语言。\n";

// Matching is exact, so an empty, unknown or differently cased name gets the single-clip text.
std::string_view video_variant(std::string_view sub_mode) {
  if (sub_mode == "movie") return kMovie;
  if (sub_mode == "shortform") return kShortform;
  if (sub_mode == "shortdrama") return kShortdrama;
  return kSingleVideo;
}

}  // namespace

void append_video_mode_prompt(std::string& prompt, std::string_view sub_mode) {
  prompt += "\n\n<video_production_mode>\n";
  prompt += video_variant(sub_mode);
  prompt += kVideoWorkflow;
  prompt += "</video_production_mode>\n\n";
}

void append_music_mode_prompt(std::string& prompt, std::string_view sub_mode) {
  prompt += "\n\n<music_creation_mode>\n";
  // The conditional is evaluated before the append, so no parentheses are needed. Any value other
  // than "instrumental" selects the song text.
  prompt += sub_mode == "instrumental" ? kInstrumental : kSong;
  prompt += kMusicWorkflow;
  prompt += "</music_creation_mode>\n\n";
}

}  // namespace quenlow::services::prompt
