/*
 * Keeps the reply styles in a constant table and looks them up by key; append_style uses the
 * lookup when an agent has no style text of its own.
 */
#include "services/prompt/style_presets.h"

namespace quenlow::services::prompt {
namespace {

// The views point at string literals, so a returned preset stays valid for the whole run.
constexpr std::array<StylePreset, 5> kPresets = {{
    {"balanced", "系统默认",
     "直接给结果，少废话：回复自然、完整、有逻辑，该详细时详细，该简洁时简洁。"},
    {"efficient", "高效极简",
     "直接给结果，少废话：只给关键结论与必要步骤，不铺垫、不展开，用户追问再补充。"},
    {"thoughtful", "深思熟虑",
     "展示推理，权衡利弊：先分析再给结论，说明理由、比较方案、指出风险，让用户看到完整的思考过程"
     "。"},
    {"supportive", "温和耐心",
     "分步引导，确认意图：先确认用户想要什么，再一步步引导；语气耐心、解释通俗，适当共情。"},
    {"decisive", "果断执行",
     "自主决策，主动修复：不要反复确认，直接做决定并执行；遇到小错误自行修复，交付可用的结果。"},
}};

}  // namespace

const std::array<StylePreset, 5>& style_presets() {
  return kPresets;
}

const StylePreset* find_style_preset(std::string_view key) {
  for (const auto& preset : kPresets) {
    if (preset.key == key) return &preset;
  }
  return nullptr;
}

}  // namespace quenlow::services::prompt
