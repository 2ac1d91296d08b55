// What the model settings views offer for one model: the context options, the tags, and the
// categories of the dialog's tabs.
import { contextTiersOf, formatTokenCount, type CatalogModel } from "../chat/modelCatalog";
import { categoryOf } from "./routing";

export const thinkingLevels = [
  { value: "low", label: "低" },
  { value: "medium", label: "中" },
  { value: "high", label: "高" },
] as const;

export const modelCategories = [
  { value: "chat", label: "对话模型" },
  { value: "image", label: "图片生成" },
  { value: "music", label: "音乐生成" },
  { value: "video", label: "视频生成" },
] as const;

export type SettingsCategory = (typeof modelCategories)[number]["value"];

// The context lengths to offer, each labelled; the current one is added at the end when the
// model's list lacks it.
export function contextOptions(model: CatalogModel, current: number): { value: string; label: string }[] {
  const tiers = contextTiersOf(model);
  if (!tiers.includes(current)) tiers.push(current);
  return tiers.map((t) => ({ value: String(t), label: formatTokenCount(t) }));
}

// The kind tag of a model's card.
export function kindTag(model: CatalogModel): string {
  const category = categoryOf(model);
  if (category === "image") return "图片生成";
  if (category === "video") return "视频生成";
  if (category === "music") return "音乐生成";
  return model.multimodal === true ? "多模态" : "仅文本";
}

export const modelsOfCategory = (models: readonly CatalogModel[], category: string) =>
  models.filter((m) => categoryOf(m) === category);
