// The agent views' fixed tables and the texts they derive from an agent record.
import type { Agent } from "../../../api/contract.gen";
import type { CatalogModel } from "../../../chat/modelCatalog";
import { chatModels } from "../../chat/startModel";

export const kBuiltinAgentNote =
  "智能体 = 人设 + 协作风格 + 意识 + 分层记忆。小Q 是官方默认智能体，不可删除。";

export interface StylePreset {
  id: string;
  label: string;
  description: string;
}

export const stylePresets: readonly StylePreset[] = [
  {
    id: "balanced",
    label: "系统默认",
    description: "直接给结果，少废话：回复自然、完整、有逻辑，该详细时详细，该简洁时简洁。",
  },
  {
    id: "efficient",
    label: "高效极简",
    description: "直接给结果，少废话：只给关键结论与必要步骤，不铺垫、不展开，用户追问再补充。",
  },
  {
    id: "thoughtful",
    label: "深思熟虑",
    description: "展示推理，权衡利弊：先分析再给结论，说明理由、比较方案、指出风险。",
  },
  { id: "supportive", label: "温和耐心", description: "分步引导，确认意图：语气耐心、解释通俗，适当共情。" },
  {
    id: "decisive",
    label: "果断执行",
    description: "自主决策，主动修复：直接做决定并执行，遇到小错误自行修复。",
  },
];

const isBlank = (text: string | null | undefined) => (text ?? "").trim() === "";

// "自定义" with a style prompt of its own, else its preset's label, else "系统默认".
export function styleLabel(agent: Pick<Agent, "style_preset" | "style_prompt">): string {
  if (!isBlank(agent.style_prompt)) return "自定义";
  return stylePresets.find((p) => p.id === agent.style_preset)?.label ?? "系统默认";
}

// Whether the style dialog marks `presetId` (null: "自定义") as the agent's.
export function styleChosen(
  agent: Pick<Agent, "style_preset" | "style_prompt">,
  presetId: string | null,
): boolean {
  if (presetId === null) return !isBlank(agent.style_prompt);
  return isBlank(agent.style_prompt) && agent.style_preset === presetId;
}

export interface ModelOption {
  label: string;
  value: string;
}

const kRoutingOptions: readonly ModelOption[] = [
  { label: "跟随全局默认", value: "" },
  { label: "自动驾驶（自动路由）", value: "auto" },
  { label: "极致性能", value: "tier:extreme" },
  { label: "性能模式", value: "tier:performance" },
  { label: "经济性能", value: "tier:economy" },
  { label: "免费模型", value: "tier:free" },
];

// The choices of "默认模型": the routing options, then the catalogue's enabled chat models in
// its order.
export function defaultModelOptions(models: readonly CatalogModel[]): ModelOption[] {
  return [
    ...kRoutingOptions,
    ...chatModels(models).map((m) => ({
      label: typeof m.displayName === "string" && m.displayName !== "" ? m.displayName : m.key,
      value: m.key,
    })),
  ];
}

// The name `update_agent` is given: the trimmed field, or the stored name when it is empty.
export const nameToSave = (edited: string, stored: string) => edited.trim() || stored;
