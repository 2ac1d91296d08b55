/*
 * Adds the poster block: a heading that quotes the requested type, the design principles found for
 * it in a constant table, then the working steps shared by all types. It can stand alone or inside
 * the image type block, since it writes its own tags. A key missing from the table still gives a
 * complete block, with a notice in place of the principles.
 */
#include <array>

#include "services/prompt/mode_prompts.h"

namespace quenlow::services::prompt {
namespace {

struct PosterType {
  std::string_view key;
  std::string_view principles;  // the heading line and the numbered principles, one per line
};

// Each principles text ends with a newline, which the steps appended after it rely on to start on
// a fresh line.
constexpr std::array<PosterType, 6> kPosterTypes = {{
    {"event",
     "### 活动海报设计原则\n"
     "1. **视觉冲击** - 高对比配色与超大标题，第一眼抓住注意力\n"
     "2. **氛围营造** - 用色彩、光效与场景元素烘托现场氛围\n"
     "3. **信息完整** - 时间、地点、对象、亮点缺一不可\n"
     "4. **行动号召** - 提供购票链接、二维码与分享激励，引导立即参与\n"},
    {"promo",
     "### 促销海报设计原则\n"
     "1. **紧迫感** - 超大字号突出折扣数字，配合倒计时、限量或限时信息\n"
     "2. **价格锚点** - 展示划线原价与节省金额，搭配超值口号\n"
     "3. **消除障碍** - 标注\"7 天退货\"、运费险、销量与好评率，打消购买顾虑\n"
     "4. **FOMO 心理** - 提示剩余数量、地区限定与会员专享福利\n"},
    {"social",
     "### 社交媒体海报设计原则\n"
     "1. **竖版构图** - 3:4 或 9:16 比例，适合手机浏览\n"
     "2. **首屏抓眼球** - 前 3 秒法则，顶部 1/3 放最亮眼元素\n"
     "3. **互动引导** - 设计点赞、评论话题、分享与话题标签等互动入口\n"
     "4. **平台特性** - 小红书偏清新精致的生活方式风格，朋友圈偏真实亲切的分享风格，Instagram "
     "偏统一高级的视觉调性\n"},
    {"product",
     "### 产品海报设计原则\n"
     "1. **产品展示最大化** - 产品占据画面视觉中心，清晰呈现外观与细节\n"
     "2. **卖点可视化** - 功能 → 图标，材质 → 微距，场景 → 沉浸\n"
     "3. **信任构建** - 加入认证标识、用户评价与品质背书\n"
     "4. **购买引导** - 明确价格、购买渠道与行动号召，缩短决策路径\n"},
    {"creative",
     "### 创意海报设计原则\n"
     "1. **打破常规** - 突破常见版式与配色，用意想不到的视角或比例制造记忆点\n"
     "2. **超现实拼贴** - 把不相关的元素拼接重组，营造超现实的视觉冲突\n"
     "3. **情感共鸣** - 用情绪与故事打动观者，让画面引发联想\n"
     "4. **技术创新** - 尝试混合媒介、动态模糊、故障艺术与手绘叠加等表现手法\n"},
    {"commercial",
     "### 商业海报设计原则\n"
     "1. **专业感优先** - 画面精致克制，体现品牌的专业形象\n"
     "2. **配色克制** - 主色不超过 3 种，以企业色 + 高级灰为主\n"
     "3. **留白充足** - 保留大面积留白，突出核心信息\n"
     "4. **Logo 合规** - 按品牌规范使用 Logo，保证安全距离与清晰度\n"
     "5. **文案简洁** - 主标题≤8 字，核心卖点 3-4 条\n"},
}};

// The leading newline makes a blank line after the principles, whose last line is already ended.
constexpr std::string_view kExecutionSteps =
    "\n**重要执行流程**：\n"
    "1. 必须先调用 TodoWrite 工具规划任务清单\n"
    "2. 仔细分析所有上传图片的元素和质量评级\n"
    "3. 用英文描述设计方案（符合图像模型要求）\n"
    "4. 输出完整的结构化方案（视觉分析 + 设计策略 + 文案方案 + 技术规范）\n"
    "5. 如素材质量不足，提供创意补救方案而非拒绝\n";

// A linear search is enough for six entries. Null tells the caller to write the notice for an
// unknown type.
const PosterType* find_poster_type(std::string_view key) {
  for (const auto& type : kPosterTypes) {
    if (type.key == key) return &type;
  }
  return nullptr;
}

}  // namespace

void append_poster_mode_prompt(std::string& prompt, std::string_view poster_type) {
  if (poster_type.empty()) return;
  prompt += "\n\n<poster_generation_mode>\n**你现在处于【";
  // The raw key goes into the heading before any lookup, so "event" reads "【event海报】" and an
  // unlisted key appears there as well.
  prompt += poster_type;
  prompt += "海报】生成模式。\n\n";
  if (const PosterType* type = find_poster_type(poster_type)) {
    prompt += '\n';
    prompt += type->principles;
  } else {
    // The key is named a second time here, so the model can still take a hint from a type the
    // table lacks.
    prompt += "**未识别的海报类型：";
    prompt += poster_type;
    prompt += "，使用默认设计原则**。\n\n";
  }
  // Outside the branch on purpose: known and unknown types both get the steps and the closing tag.
  prompt += kExecutionSteps;
  prompt += "</poster_generation_mode>\n\n";
}

}  // namespace quenlow::services::prompt
