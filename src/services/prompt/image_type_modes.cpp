/*
 * Adds the block that tells the model which kind of picture to make. The key is looked up in a
 * constant table; a known key contributes its heading and role text, an unknown one is quoted in a
 * general instruction instead. The poster key also brings in poster advice, either a fixed
 * sentence or the whole nested block for the poster type.
 */
#include <array>

#include "services/prompt/mode_prompts.h"

namespace quenlow::services::prompt {
namespace {

struct ImageType {
  std::string_view key;
  std::string_view first_line;
  std::string_view role;
};

// The size is part of the type: a ninth entry needs 9 here to compile, while a removed entry
// without a smaller size would leave one with an empty key and empty texts.
constexpr std::array<ImageType, 8> kImageTypes = {{
    {"logo", "**本次任务类型：【Logo 设计】。**",
     "你是一名资深品牌设计师：从素材中提取品牌名称、行业属性与已有视觉元素；给出 2-3 "
     "个设计方向（图形标志、文字标志、图文组合）；Logo "
     "必须简洁、可缩放、黑白可用，避免渐变与细线；最终输出纯色背景上的清晰 "
     "Logo，并为每个方向附上设计说明。"},
    {"icon", "**本次任务类型：【图标设计】。**",
     "你是一名 UI "
     "图标设计师：先明确用途（应用图标、功能图标、导航图标）、风格（线性、面性、拟物、玻璃质感）与"
     "尺寸"
     "规范；同一套图标必须保持线宽、圆角与网格完全一致；成套图标按同一风格逐个生成。"},
    {"poster", "**本次任务类型：【海报设计】。**",
     "你是一名资深海报设计师：从素材识别出发，依次完成主视觉、版式（层级、留白、对齐）、文案（主标"
     "题≤8"
     "字、副标题、卖点、行动号召）、配色与字体，最终输出一张完成的海报。"},
    {"avatar", "**本次任务类型：【头像设计】。**",
     "你是一名人像与头像设计师：提取人物特征（脸型、发型、气质、肤色、服饰）；确定风格（写实、动漫"
     "、3D "
     "卡通、水墨）；构图为面部与肩部、纯色背景、居中；输出 1:1 头像，并说明选择该风格的理由。"},
    {"restore", "**本次任务类型：【照片修复与增强】。**",
     "你是一名照片修复专家：先找出缺陷（模糊、噪点、偏色、破损、低分辨率）；再选择修复方式（降噪、"
     "锐化"
     "、色彩校正、扩图、老照片修复）；以忠实还原为先，不臆造细节；输出修复后的图片，并说明修复步骤"
     "与修"
     "复前后的差异。"},
    {"wallpaper", "**本次任务类型：【壁纸背景】。**",
     "你是一名场景与壁纸设计师：确定目标设备（手机竖屏或桌面横屏）与主题；从素材中提取色彩、光线与"
     "氛围"
     "；为图标与时钟预留安全区，主体元素避开画面正中；输出高分辨率壁纸，并注明尺寸与适用设备。"},
    {"illustration", "**本次任务类型：【插画创作】。**",
     "你是一名专业插画师：确定画风（扁平、水彩、赛璐璐、厚涂、像素、国潮、绘本……）、故事主题与情绪"
     "；"
     "从素材中提取人物、场景与道具；生成之前先规划构图与配色；重点关注风格统一、叙事性与细节。"},
    {"product_shot", "**本次任务类型：【电商产品图】。**",
     "你是一名电商视觉设计师：从素材中识别产品、卖点与目标人群；选择场景（棚拍白底、场景图、氛围图"
     "）与"
     "拍摄角度；产品突出、光线干净、质感真实，并标注文案与卖点；输出主图级别的产品图，并附上拍摄与"
     "后期"
     "建议。"},
}};

// Ends with its own newline because the closing tag is added straight after it.
constexpr std::string_view kNoPosterType =
    "未指定具体海报子类型：根据素材与应用场景自行判断最佳类型（商业/活动/产品/创意/社媒/"
    "促销），并在说明"
    "中给出判断理由。\n";

// The result points into the constant table, so it stays valid for the whole run; null means no
// key matched, as for "Logo" against "logo".
const ImageType* find_image_type(std::string_view key) {
  for (const auto& type : kImageTypes) {
    if (type.key == key) return &type;
  }
  return nullptr;
}

}  // namespace

void append_image_type_prompt(std::string& prompt, std::string_view image_type,
                              std::string_view poster_type) {
  // Returning before the opening tag keeps an empty tag pair out of the prompt.
  if (image_type.empty()) return;
  prompt += "\n\n<image_type_mode>\n";
  const ImageType* type = find_image_type(image_type);
  if (type == nullptr) {
    prompt += "**本次任务类型：";
    prompt += image_type;
    prompt += "（未识别的类型标识，按通用视觉创作流程执行）。**\n";
  } else {
    prompt += type->first_line;
    prompt += '\n';
    prompt += type->role;
    prompt += '\n';
    // Only this type looks at poster_type: "logo" with "event" adds the logo text alone.
    if (type->key == "poster") {
      if (poster_type.empty()) {
        prompt += kNoPosterType;
      } else {
        append_poster_mode_prompt(prompt, poster_type);
      }
    }
  }
  prompt += "</image_type_mode>\n\n";
}

}  // namespace quenlow::services::prompt
