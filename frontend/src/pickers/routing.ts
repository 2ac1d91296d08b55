// How models are offered for choosing: the routing choices of chat models ("auto" and four
// performance tiers), a model's routing tier and category, the label of any model key, and
// the categories a composer mode offers.
import type { CatalogModel } from "../chat/modelCatalog";

export interface RoutingChoice {
  key: string;
  label: string;
  hint: string;
}

export const routingChoices: readonly RoutingChoice[] = [
  { key: "auto", label: "自动驾驶", hint: "平衡消耗与性能：自动判断难度并路由合适档位" },
  { key: "tier:extreme", label: "极致性能", hint: "最高水平，最高消耗" },
  { key: "tier:performance", label: "性能模式", hint: "较高水平，较高消耗" },
  { key: "tier:economy", label: "经济性能", hint: "普通水平，普通消耗" },
  { key: "tier:free", label: "免费模型", hint: "较差水平，没有消耗" },
];

export type ModelCategory = "chat" | "image" | "video" | "music";

// A model's category; a missing one is chat.
export function categoryOf(model: CatalogModel): string {
  return typeof model.category === "string" && model.category !== "" ? model.category : "chat";
}

export const isMediaModel = (model: CatalogModel) => categoryOf(model) !== "chat";

export const text = (value: unknown): string => (typeof value === "string" ? value : "");

// The routing tier of a chat model: "free" for a free model, else its tier field.
export function routingTier(model: CatalogModel): string {
  return model.pricingTag === "free" ? "free" : text(model.tier);
}

// The chat models a routing row groups ("tier:" followed by the tier name).
export function modelsOfTier(models: readonly CatalogModel[], key: string): CatalogModel[] {
  if (!key.startsWith("tier:")) return [];
  const tier = key.slice("tier:".length);
  return models.filter((m) => categoryOf(m) === "chat" && routingTier(m) === tier);
}

export const routingLabel = (key: string): string | undefined =>
  routingChoices.find((c) => c.key === key)?.label;

// The display name of a model key: the model's name, else the routing label, else the key.
export function modelKeyLabel(key: string, models: readonly CatalogModel[]): string {
  const model = models.find((m) => m.key === key);
  const name = model ? text(model.displayName) : "";
  return name || routingLabel(key) || key;
}

// The media category a composer mode offers beside chat, if any.
export function mediaCategoryOf(mode: string): "image" | "video" | "music" | null {
  return mode === "image" || mode === "video" || mode === "music" ? mode : null;
}

export const kMediaTabTitles: Record<"image" | "video" | "music", string> = {
  image: "图片生成",
  video: "视频生成",
  music: "音乐生成",
};

export type SelectedKeys = Partial<Record<ModelCategory, string>>;
