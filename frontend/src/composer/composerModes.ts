// The composer's modes and the options each mode offers: the mode menu's rows, the team modes
// of code mode, the video and music sub-modes, the image and poster types, and the pills the
// tool row shows in each mode.
import type { WorkspaceMode } from "../layout/modeStore";

export interface OptionRow<T extends string = string> {
  id: T;
  label: string;
  description: string;
  mark?: string;
}

export const composerModes: readonly OptionRow<WorkspaceMode>[] = [
  { id: "chat", label: "通用", description: "日常对话与任务" },
  { id: "code", label: "代码", description: "代码开发与调试" },
  { id: "image", label: "图片", description: "图片生成" },
  { id: "music", label: "音乐", description: "音乐生成与创作" },
  { id: "video", label: "视频", description: "视频生成与视频理解" },
  { id: "company", label: "公司", description: "AI 自主运营虚拟企业全流程开发产品" },
];

export const teamModes: readonly OptionRow<"agent" | "experts">[] = [
  { id: "agent", label: "智能体", description: "AI 自主规划执行复杂任务" },
  { id: "experts", label: "专家团", description: "自动组建 AI 工程专家团并行协作", mark: "Beta" },
];

export const videoSubModes: readonly OptionRow[] = [
  { id: "single", label: "单视频", description: "单次 AI 生成 · 1 段 × 15s" },
  { id: "shortdrama", label: "短剧", description: "连续剧情 · 约 24 段 × 15s" },
  { id: "movie", label: "电影", description: "长片创作 · 约 240 段 × 15s" },
  { id: "shortform", label: "短篇", description: "快节奏叙事 · 约 8 段 × 15s" },
];

export const imageTypes: readonly OptionRow[] = [
  { id: "poster", label: "海报设计", description: "素材识别到成品海报全流程" },
  { id: "illustration", label: "插画创作", description: "叙事主题与风格化插画" },
  { id: "logo", label: "Logo 设计", description: "品牌图形标与文字标" },
  { id: "icon", label: "图标设计", description: "应用与功能图标套系" },
  { id: "avatar", label: "头像设计", description: "写实/二次元/3D 头像" },
  { id: "wallpaper", label: "壁纸背景", description: "手机与桌面高清壁纸" },
  { id: "product_shot", label: "电商产品图", description: "棚拍白底与场景摆拍" },
  { id: "restore", label: "照片修复", description: "去噪提清晰度与校色" },
];

export const posterTypes: readonly OptionRow[] = [
  { id: "commercial", label: "商业海报", description: "品牌宣传与企业推广" },
  { id: "event", label: "活动海报", description: "会议演出与社交聚会" },
  { id: "product", label: "产品海报", description: "商品展示与卖点宣传" },
  { id: "creative", label: "创意海报", description: "艺术表达与概念设计" },
  { id: "social", label: "社媒海报", description: "竖版构图与互动引导" },
  { id: "promo", label: "促销海报", description: "折扣倒计时与紧迫感" },
];

export const musicSubModes: readonly OptionRow[] = [
  { id: "vocal", label: "演唱", description: "有人声歌曲 · 词曲创作" },
  { id: "instrumental", label: "乐曲", description: "纯音乐 · 无人声演奏" },
];

// The row of `id`, else the first row (an unknown stored value shows the first one).
export function rowOf<T extends string>(rows: readonly OptionRow<T>[], id: string): OptionRow<T> {
  return rows.find((row) => row.id === id) ?? rows[0]!;
}

export type ToolPill = "videoSubMode" | "imageType" | "musicSubMode" | "template" | "team" | "questChips";

// The option pills of the tool row in each mode.
export function toolPillsOf(mode: string): ToolPill[] {
  switch (mode) {
    case "video":
      return ["videoSubMode"];
    case "image":
      return ["imageType"];
    case "music":
      return ["musicSubMode"];
    case "company":
      return ["template"];
    case "code":
      return ["team", "questChips"];
    default:
      return [];
  }
}

export type MediaCategory = "image" | "video" | "music";

export const isMediaMode = (mode: string): mode is MediaCategory =>
  mode === "image" || mode === "video" || mode === "music";

// The composer's own media models, one per category; empty at start.
export type MediaModels = Partial<Record<MediaCategory, string>>;

// The composer's media models once the mode is a media mode with no model of its own yet: the
// first model of that category in catalogue order, when there is one.
export function withDefaultMediaModel(
  current: MediaModels,
  mode: string,
  models: readonly { key: string; category?: string }[],
): MediaModels {
  if (!isMediaMode(mode) || current[mode]) return current;
  const first = models.find((m) => m.category === mode);
  return first ? { ...current, [mode]: first.key } : current;
}

export const kTemplateTitle = "万金油模板：填入公式，改完【】直接发送";
export const companyTemplate = "我想做一款【产品】，预算【预算】元，【时间】天内完成，目标是【目标】。";

export const kCompanyFounded = "公司已成立，大 boss 正在分配任务并开工";
export const kCompanyFailed = "公司创建失败，请重试";
export const kTeamSwitchRefused = "暂不支持模式切换，请新建对话";
