/*
 * Checks the prompt blocks that the append functions add to the end of a caller's string. A block
 * consists of two line feeds, an opening tag, the text, a closing tag and two more line feeds, and
 * the table test checks that frame together with phrases from the text. The other tests deal with
 * keys: image types and posters append nothing for an empty key, while video and music fall back
 * to a default block. A poster image with a subtype carries the whole poster block inside its own
 * tags.
 */
#include "services/prompt/mode_prompts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quenlow::services::prompt {
namespace {

// One row of the table: tag is the name without its angle brackets, contains holds phrases that
// must occur in the block, and name appears just in failure messages. Functions that need a key or
// platform are wrapped in lambdas to fit append.
struct BlockCase {
  std::string name;
  std::function<void(std::string&)> append;
  std::string tag;
  std::vector<std::string> contains;
};

// Starts from an empty string, so the result is exactly what append added and can be compared as a
// whole.
std::string appended(const std::function<void(std::string&)>& append) {
  std::string prompt;
  append(prompt);
  return prompt;
}

// The phrases must stay word for word, so rewording a prompt means changing its row too. A phrase
// that includes line feeds or a closing tag also pins what stands next to it: the row for a poster
// without type ends with the closing tag, so its fallback sentence has to be the last text of the
// block.
TEST(ModePromptsTest, EachBlockIsFramedByItsTagsAndKeepsItsRules) {
  const std::vector<BlockCase> cases = {
      {"code",
       append_code_mode_prompt,
       "code_engineering_mode",
       {"**你现在处于【代码】工作区模式。** "
        "这是一个高稳定性要求的软件工程环境，必须遵守以下工程纪律：",
        "### 增量修改原则",
        "精确锚点：Edit 的 old_string 必须与文件内容完全一致（含缩进与空白）；连续 2 "
        "次找不到锚点时停止重试，改用 Read 定位后重新构造。",
        "### 稳定性协议",
        "失败换策略：同一工具调用连续失败 3 "
        "次时必须更换方法或参数，不得原样重试（系统会检测并终止僵死循环）。",
        "SearchCodebase", "### 任务与验证闭环", "TodoWrite"}},
      {"image",
       [](std::string& p) { append_image_mode_prompt(p, PromptPlatform::kLinux); },
       "image_generation_mode",
       {"**标准工作流程（必须遵循）**：", "Glob 或 Bash（ls）",
        "Read 工具只能看元数据，ReadImage 才能真正看到像素", "🟢优质", "🟡可用", "🔴边角料",
        "GenerateImage", "`![描述](URL)`", "**注意事项**："}},
      {"image on Windows",
       [](std::string& p) { append_image_mode_prompt(p, PromptPlatform::kWindows); },
       "image_generation_mode",
       {"Glob 或 Bash（dir）"}},
      {"logo",
       [](std::string& p) { append_image_type_prompt(p, "logo", ""); },
       "image_type_mode",
       {"**本次任务类型：【Logo 设计】。**\n你是一名资深品牌设计师"}},
      {"icon",
       [](std::string& p) { append_image_type_prompt(p, "icon", ""); },
       "image_type_mode",
       {"**本次任务类型：【图标设计】。**\n"}},
      {"avatar",
       [](std::string& p) { append_image_type_prompt(p, "avatar", ""); },
       "image_type_mode",
       {"**本次任务类型：【头像设计】。**\n", "1:1"}},
      {"restore",
       [](std::string& p) { append_image_type_prompt(p, "restore", ""); },
       "image_type_mode",
       {"**本次任务类型：【照片修复与增强】。**\n"}},
      {"wallpaper",
       [](std::string& p) { append_image_type_prompt(p, "wallpaper", ""); },
       "image_type_mode",
       {"**本次任务类型：【壁纸背景】。**\n"}},
      {"illustration",
       [](std::string& p) { append_image_type_prompt(p, "illustration", ""); },
       "image_type_mode",
       {"**本次任务类型：【插画创作】。**\n"}},
      {"product_shot",
       [](std::string& p) { append_image_type_prompt(p, "product_shot", ""); },
       "image_type_mode",
       {"**本次任务类型：【电商产品图】。**\n"}},
      {"poster without type",
       [](std::string& p) { append_image_type_prompt(p, "poster", ""); },
       "image_type_mode",
       {"**本次任务类型：【海报设计】。**\n", "主标题≤8字",
        "未指定具体海报子类型：根据素材与应用场景自行判断最佳类型（商业/活动/产品/创意/社媒/"
        "促销），"
        "并在说明中给出判断理由。\n</image_type_mode>\n\n"}},
      {"promo",
       [](std::string& p) { append_poster_mode_prompt(p, "promo"); },
       "poster_generation_mode",
       {"**你现在处于【promo海报】生成模式。\n\n\n### 促销海报设计原则\n1. **紧迫感** - ",
        "7 天退货", "4. **FOMO 心理** - "}},
      {"social",
       [](std::string& p) { append_poster_mode_prompt(p, "social"); },
       "poster_generation_mode",
       {"### 社交媒体海报设计原则\n", "3:4 或 9:16 比例，适合手机浏览",
        "前 3 秒法则，顶部 1/3 放最亮眼元素", "小红书", "朋友圈", "Instagram"}},
      {"event",
       [](std::string& p) { append_poster_mode_prompt(p, "event"); },
       "poster_generation_mode",
       {"### 活动海报设计原则\n", "时间、地点、对象、亮点缺一不可"}},
      {"commercial",
       [](std::string& p) { append_poster_mode_prompt(p, "commercial"); },
       "poster_generation_mode",
       {"### 商业海报设计原则\n", "主色不超过 3 种，以企业色 + 高级灰为主",
        "主标题≤8 字，核心卖点 3-4 条", "5. **文案简洁** - "}},
      {"product",
       [](std::string& p) { append_poster_mode_prompt(p, "product"); },
       "poster_generation_mode",
       {"### 产品海报设计原则\n"}},
      {"creative",
       [](std::string& p) { append_poster_mode_prompt(p, "creative"); },
       "poster_generation_mode",
       {"### 创意海报设计原则\n", "故障艺术"}},
      {"movie",
       [](std::string& p) { append_video_mode_prompt(p, "movie"); },
       "video_production_mode",
       {"<video_production_mode>\n**你现在处于【电影】创作模式。**\n\n",
        "（30-120 分钟，按 15 秒/镜折算为 120-480 镜）", "### 影视制作 Agent 通用工作流",
        "**烧钱前强制确认**", "shot_id", "seconds（默认 15，≤15）", "（5-10 镜）", "### 硬约束",
        "GenerateVideo 单次调用最长 15 "
        "秒，更长的内容必须拆成多镜；不许一次性把整部片子塞进一个调用。",
        "失败重试不超过 2 次", "（写实电影感、电影级光影、16:9、720p）"}},
      {"shortform",
       [](std::string& p) { append_video_mode_prompt(p, "shortform"); },
       "video_production_mode",
       {"**你现在处于【短篇】创作模式。**\n\n", "（1-3 分钟，4-12 镜）"}},
      {"shortdrama",
       [](std::string& p) { append_video_mode_prompt(p, "shortdrama"); },
       "video_production_mode",
       {"**你现在处于【短剧】创作模式。**\n\n", "（每集 1-3 分钟，多集连续）"}},
      {"instrumental",
       [](std::string& p) { append_music_mode_prompt(p, "instrumental"); },
       "music_creation_mode",
       {"<music_creation_mode>\n**你现在处于【乐曲】创作模式（纯音乐，无人声）。**\n\n",
        "（instrumental=true）", "BPM 感觉", "Instrumental=true 时不要传 lyrics。",
        "### 音乐创作 Agent 通用工作流", "### 硬约束", "失败重试不超过 2 次"}},
      {"song",
       [](std::string& p) { append_music_mode_prompt(p, "vocal"); },
       "music_creation_mode",
       {"**你现在处于【演唱】创作模式（有人声歌曲）。**\n\n",
        "用 [Verse]/[Chorus]/[Bridge] 等结构标签，每行一句", "（instrumental=false）",
        "演唱模式必须有歌词——GenerateMusic 在无歌词时会报错",
        "「流行音乐, 难过, 适合在下雨的晚上」"}},
  };
  for (const auto& c : cases) {
    const std::string block = appended(c.append);
    // Testing the very start and end, and not mere presence, also catches text outside the tags
    // and a missing or extra line feed there.
    EXPECT_TRUE(block.starts_with("\n\n<" + c.tag + ">\n")) << c.name;
    EXPECT_TRUE(block.ends_with("</" + c.tag + ">\n\n")) << c.name;
    // Each phrase is sought from the start of the block, so the order in the list is not checked.
    for (const auto& text : c.contains) {
      EXPECT_NE(block.find(text), std::string::npos) << c.name << ": " << text;
    }
  }
}

// An empty image type wins over the poster subtype given with it: promo is ignored, and not even
// the tags are written.
TEST(ModePromptsTest, EmptyKeysAppendNothing) {
  EXPECT_EQ(appended([](std::string& p) { append_image_type_prompt(p, "", "promo"); }), "");
  EXPECT_EQ(appended([](std::string& p) { append_poster_mode_prompt(p, ""); }), "");
}

TEST(ModePromptsTest, UnknownKeysGiveTheirFallbacks) {
  // Keys are compared with their letter case, so Logo is not logo. The block quotes the key as
  // given and calls it unrecognised, and promo has no effect because the type is not poster.
  EXPECT_EQ(
      appended([](std::string& p) { append_image_type_prompt(p, "Logo", "promo"); }),
      "\n\n<image_type_mode>\n**本次任务类型：Logo（未识别的类型标识，按通用视觉创作流程执行）。**"
      "\n</image_type_mode>\n\n");
  // An unknown poster key is quoted in the heading and again in the fallback line, and the
  // numbered steps still follow. The whole text is compared, so a change of wording or spacing in
  // these shared parts shows here.
  EXPECT_EQ(appended([](std::string& p) { append_poster_mode_prompt(p, "holiday"); }),
            "\n\n<poster_generation_mode>\n**你现在处于【holiday海报】生成模式。\n\n"
            "**未识别的海报类型：holiday，使用默认设计原则**。\n\n"
            "\n**重要执行流程**：\n"
            "1. 必须先调用 TodoWrite 工具规划任务清单\n"
            "2. 仔细分析所有上传图片的元素和质量评级\n"
            "3. 用英文描述设计方案（符合图像模型要求）\n"
            "4. 输出完整的结构化方案（视觉分析 + 设计策略 + 文案方案 + 技术规范）\n"
            "5. 如素材质量不足，提供创意补救方案而非拒绝\n"
            "</poster_generation_mode>\n\n");

  // The text for single is the yardstick. Its opening is checked once, and the loop then demands
  // the same bytes for an empty key, an unknown word and Movie with a capital letter, although
  // movie in lower case has a block of its own.
  const std::string single =
      appended([](std::string& p) { append_video_mode_prompt(p, "single"); });
  EXPECT_NE(single.find("**你现在处于【单视频】生成模式。**\n\n"
                        "目标：把用户的一句话需求直接生成单个 15 秒视频片段。\n"),
            std::string::npos);
  for (const std::string sub_mode : {"", "Movie", "anything"}) {
    EXPECT_EQ(appended([&](std::string& p) { append_video_mode_prompt(p, sub_mode); }), single)
        << sub_mode;
  }
  // Music falls back to the song with vocals, so Instrumental with a capital letter gives the
  // vocal block and not the one without voice.
  const std::string song = appended([](std::string& p) { append_music_mode_prompt(p, "vocal"); });
  for (const std::string sub_mode : {"", "Instrumental"}) {
    EXPECT_EQ(appended([&](std::string& p) { append_music_mode_prompt(p, sub_mode); }), song)
        << sub_mode;
  }
}

TEST(ModePromptsTest, APosterImageNestsThePosterBlock) {
  const std::string poster_block =
      appended([](std::string& p) { append_poster_mode_prompt(p, "promo"); });
  const std::string nested =
      appended([](std::string& p) { append_image_type_prompt(p, "poster", "promo"); });
  // The poster block goes in unchanged, with its own line feeds at both ends, so an empty line
  // separates its closing tag from the outer one. Changing the poster frame therefore changes this
  // block as well.
  EXPECT_TRUE(nested.ends_with(poster_block + "</image_type_mode>\n\n"));
  // The sentence for a poster without a subtype must be gone once a subtype is given; the table
  // covers the opposite case.
  EXPECT_EQ(nested.find("未指定具体海报子类型"), std::string::npos);

  // Two blocks in a row stand four line feeds apart.
  std::string prompt = "base";
  // Each block brings two line feeds at either end and the second call does not merge them, hence
  // 2 + 2 = 4. The text already in prompt has to stay in front.
  append_code_mode_prompt(prompt);
  append_image_mode_prompt(prompt);
  EXPECT_NE(prompt.find("</code_engineering_mode>\n\n\n\n<image_generation_mode>\n"),
            std::string::npos);
  EXPECT_TRUE(prompt.starts_with("base\n\n<code_engineering_mode>\n"));
}

}  // namespace
}  // namespace quenlow::services::prompt
