// The models the user can choose, as the account server lists them, and the user's per-model
// preferences kept in local storage and resolved against each model's defaults.
import { signal, type Signal } from "../lib/signal";
import { readItem, writeItem } from "../lib/storage";
import { isObject } from "../lib/json";
import { serverApi } from "../session/serverApi";

// One model of the account server's list: the fields the catalogue reads; the pickers read
// further display fields.
export interface CatalogModel {
  key: string;
  sortOrder: number;
  enabled: boolean;
  category?: "chat" | "image" | "music" | "video" | string;
  multimodal?: boolean;
  reasoning?: boolean;
  contextTiers?: number[];
  defaultContextTokens?: number;
  [field: string]: unknown;
}

export type VideoResolution = "480p" | "720p" | "1080p" | "4k";

export interface ThinkingPrefs {
  enabled: boolean;
  level: string;
}

// What the user chose for one model; every field may be absent.
export interface StoredModelPrefs {
  streaming?: boolean;
  contextTokens?: number;
  multimodal?: boolean;
  thinking?: Partial<ThinkingPrefs>;
  videoResolution?: VideoResolution;
  temperature?: number;
}

// The preferences in force for one model.
export interface ResolvedModelPrefs {
  streaming: boolean;
  contextTokens: number;
  multimodal: boolean;
  thinking: ThinkingPrefs;
  videoResolution: VideoResolution;
  temperature: number | undefined;
}

export interface ModelCatalogState {
  models: CatalogModel[];
  loaded: boolean;
  loading: boolean;
  failed: boolean;
}

export const kModelPrefsKey = "quenlow_model_prefs";
export const kMinContextTokens = 200000;
export const kStandardContextTiers: readonly number[] = [200000, 256000, 400000, 1000000];
export const kFallbackContextTokens = 256000;
export const kMaxTemperature = 1.5;

export const videoResolutionOptions: readonly { value: VideoResolution; label: string }[] = [
  { value: "480p", label: "480P" },
  { value: "720p", label: "720P" },
  { value: "1080p", label: "1080P" },
  { value: "4k", label: "4K" },
];

// The option of a resolution; an unknown one gives 720p's.
export function videoResolutionOption(value: string): { value: VideoResolution; label: string } {
  return videoResolutionOptions.find((o) => o.value === value) ?? videoResolutionOptions[1]!;
}

// The default temperature of a mode.
export function defaultTemperature(mode: string): number {
  return mode === "code" || mode === "quest" ? 0.6 : 0.8;
}

export const modelCatalog: Signal<ModelCatalogState> = signal<ModelCatalogState>({
  models: [],
  loaded: false,
  loading: false,
  failed: false,
});

// Fills the catalogue from the account server; answers whether that worked. A failure keeps the
// list it had.
export async function loadModels(): Promise<boolean> {
  modelCatalog.set({ ...modelCatalog.get(), loading: true, failed: false });
  try {
    const answer = await serverApi.listModels();
    const list = (Array.isArray(answer) ? answer : []).filter(isObject) as CatalogModel[];
    const models = [...list].sort((a, b) => Number(a.sortOrder) - Number(b.sortOrder));
    modelCatalog.set({ models, loaded: true, loading: false, failed: false });
    return true;
  } catch (error) {
    console.error("Failed to load models from server:", error);
    modelCatalog.set({ ...modelCatalog.get(), loading: false, failed: true });
    return false;
  }
}

// The catalogue's model with this key.
export function findModel(key: string): CatalogModel | undefined {
  return modelCatalog.get().models.find((m) => m.key === key);
}

// The context lengths a model offers: its tiers of at least 200000, else the standard four.
export function contextTiersOf(model: CatalogModel): number[] {
  const tiers = Array.isArray(model.contextTiers)
    ? model.contextTiers.filter((t) => typeof t === "number" && t >= kMinContextTokens)
    : [];
  return tiers.length > 0 ? tiers : [...kStandardContextTiers];
}

function readAllPrefs(): Record<string, unknown> {
  const text = readItem(kModelPrefsKey);
  if (text === null) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return isObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

function storedPrefsOf(key: string): StoredModelPrefs {
  const entry = readAllPrefs()[key];
  return isObject(entry) ? (entry as StoredModelPrefs) : {};
}

const boolOr = (value: unknown, fallback: boolean) => (typeof value === "boolean" ? value : fallback);
const numberOr = (value: unknown, fallback: number) => (typeof value === "number" ? value : fallback);
const isResolution = (value: unknown): value is VideoResolution =>
  videoResolutionOptions.some((o) => o.value === value);

export function resolveModelPrefs(model: CatalogModel): ResolvedModelPrefs {
  const stored = storedPrefsOf(model.key);
  const fallback =
    typeof model.defaultContextTokens === "number" && model.defaultContextTokens >= kMinContextTokens
      ? model.defaultContextTokens
      : kFallbackContextTokens;
  let contextTokens = numberOr(stored.contextTokens, fallback);
  if (!contextTiersOf(model).includes(contextTokens)) contextTokens = fallback;
  const thinking: Partial<ThinkingPrefs> = isObject(stored.thinking) ? stored.thinking : {};
  return {
    streaming: boolOr(stored.streaming, true),
    contextTokens,
    multimodal: boolOr(stored.multimodal, model.multimodal === true),
    thinking: {
      enabled: boolOr(thinking.enabled, model.reasoning === true),
      level: typeof thinking.level === "string" ? thinking.level : "medium",
    },
    videoResolution: isResolution(stored.videoResolution) ? stored.videoResolution : "720p",
    temperature: typeof stored.temperature === "number" ? stored.temperature : undefined,
  };
}

// Stores one model's preferences, replacing its whole entry; a failed write is ignored.
export function saveModelPrefs(key: string, prefs: StoredModelPrefs): void {
  const all = readAllPrefs();
  all[key] = prefs;
  writeItem(kModelPrefsKey, JSON.stringify(all));
}

// A compact label of a token count: 1M, 1.5M, 256K, 999.
export function formatTokenCount(n: number): string {
  if (n >= 1000000) {
    const millions = n / 1000000;
    return `${Number.isInteger(millions) ? millions : millions.toFixed(1)}M`;
  }
  if (n >= 1000) return `${Math.round(n / 1000)}K`;
  return String(n);
}
