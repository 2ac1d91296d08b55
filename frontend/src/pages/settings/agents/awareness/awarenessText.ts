// The texts the awareness tab derives from what the back end answered.
import type { AwarenessActivity, AwarenessFileEntry, DailyLogGroup } from "../../../../api/contract.gen";
import { parseDbTime } from "../../../../lib/dbTime";
import { formatFileSize } from "../../../../lib/fileSize";

export interface AwarenessIndex {
  status: string;
  file_count: number;
}

const two = (n: number) => String(n).padStart(2, "0");

// A file's UTC change time ("2026-03-07 09:05") as local time in the same form.
export function localMinute(utc: string): string {
  const ms = parseDbTime(utc);
  if (Number.isNaN(ms)) return utc;
  const t = new Date(ms);
  return `${t.getFullYear()}-${two(t.getMonth() + 1)}-${two(t.getDate())} ${two(t.getHours())}:${two(t.getMinutes())}`;
}

// "{size} · {modified}" of the listed file `name`; empty when it is not listed.
export function fileMeta(files: readonly AwarenessFileEntry[], name: string): string {
  const entry = files.find((f) => f.file === name);
  if (!entry) return "";
  return `${formatFileSize(entry.size)} · ${localMinute(entry.modified_at)}`;
}

// The voice memory's size and line count, or "尚未创建" while it holds only blanks.
export function voiceMeta(text: string): string {
  if (text.trim() === "") return "尚未创建";
  const bytes = new TextEncoder().encode(text).length;
  return `${formatFileSize(bytes)} · ${text.split("\n").length} 行`;
}

export function dailyLogsMeta(logs: readonly DailyLogGroup[]): string {
  if (logs.length === 0) return "尚未创建。智能体会在对话中自动生成";
  return `${logs.length} 天 · 最近 ${logs[0]!.date_label}`;
}

// One day of the expanded daily-log list: its file count and first four names.
export function dailyLogLine(group: DailyLogGroup): { count: string; names: string } {
  const names = group.files.slice(0, 4).join(", ") + (group.files.length > 4 ? "…" : "");
  return { count: `${group.files.length} 个文件`, names };
}

export const kShownLogGroups = 5;

export function indexMeta(index: AwarenessIndex | null, rebuilding: boolean): string {
  if (rebuilding) return "重建中…";
  if (index?.status === "ready") return `就绪 · ${index.file_count} 个文件`;
  return "索引未创建";
}

export function activityLine(activity: AwarenessActivity | null): string {
  const a = activity ?? { today_reviews: 0, today_memories: 0, total_reflections: 0 };
  return `今日：${a.today_reviews} 次审查 · ${a.today_memories} 条记忆 · 累计 ${a.total_reflections} 次反思`;
}
