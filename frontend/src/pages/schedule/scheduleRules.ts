// The schedule page's pure rules: the schedule and payload records it writes, the cron texts of
// the simple repeat kinds, the list's summaries and times, and the form's fill and validation.
import type { ScheduledTask } from "../../api/contract.gen";
import { isObject } from "../../lib/json";

export type ScheduleSpec =
  | { kind: "at"; at: string }
  | { kind: "every"; everyMs: number }
  | { kind: "cron"; expr: string; tz?: string; skipHolidays?: boolean };

export interface AgentTurnPayload {
  kind: "agentTurn";
  message: string;
  model?: string;
  workDir?: string;
  contextFiles?: string[];
  contextDirs?: string[];
}

export type RepeatKind = "once" | "interval" | "daily" | "weekly" | "monthly" | "weekdays" | "custom";

export const repeatKinds: readonly { value: RepeatKind; label: string }[] = [
  { value: "once", label: "不重复" },
  { value: "interval", label: "间隔" },
  { value: "daily", label: "每天" },
  { value: "weekly", label: "每星期" },
  { value: "monthly", label: "每月" },
  { value: "weekdays", label: "工作日(跳过节假日)" },
  { value: "custom", label: "自定义" },
];

// The weekly kind's day buttons, Monday first.
export const weekdayButtons: readonly { day: number; label: string }[] = [
  { day: 1, label: "一" },
  { day: 2, label: "二" },
  { day: 3, label: "三" },
  { day: 4, label: "四" },
  { day: 5, label: "五" },
  { day: 6, label: "六" },
  { day: 0, label: "日" },
];

const dayNames = ["周日", "周一", "周二", "周三", "周四", "周五", "周六"];

export const kMaxIntervalMinutes = 525600;
export const kDefaultCron = "0 9 * * *";

export interface ContextItem {
  type: "file" | "folder";
  path: string;
}

export interface ScheduleForm {
  editingId: string | null;
  name: string;
  repeatKind: RepeatKind;
  onceDate: string;
  onceTime: string;
  intervalMinutes: number;
  timeOfDay: string;
  weekdays: number[];
  dayOfMonth: number;
  cronText: string;
  cronZone: string;
  message: string;
  workDir: string | null;
  contextItems: ContextItem[];
  model: string;
  errorText: string;
  saving: boolean;
}

export function newScheduleForm(model: string): ScheduleForm {
  return {
    editingId: null,
    name: "",
    repeatKind: "daily",
    onceDate: "",
    onceTime: "",
    intervalMinutes: 30,
    timeOfDay: "09:00",
    weekdays: [1, 2, 3, 4, 5],
    dayOfMonth: 1,
    cronText: kDefaultCron,
    cronZone: "",
    message: "",
    workDir: null,
    contextItems: [],
    model,
    errorText: "",
    saving: false,
  };
}

const isPlainNumber = (text: string) => /^\d+$/.test(text);
const twoDigits = (n: number) => String(n).padStart(2, "0");

// Five cron fields in local wall-clock time from an "HH:MM" time of day.
export function buildCronText(timeOfDay: string, dayOfMonth = "*", dayOfWeek = "*"): string {
  const [hourText = "", minuteText = ""] = timeOfDay.split(":").map((part) => part.trim());
  const hour = isPlainNumber(hourText) ? twoDigits(Number(hourText)) : "09";
  const minute = isPlainNumber(minuteText) ? twoDigits(Number(minuteText)) : "00";
  return `${minute} ${hour} ${dayOfMonth} * ${dayOfWeek}`;
}

// Day numbers 0-6 (0 = Sunday) of a day-of-week field, first occurrence first.
export function parseWeekdayList(field: string): number[] {
  const days: number[] = [];
  const add = (n: number) => {
    const day = n % 7;
    if (!days.includes(day)) days.push(day);
  };
  for (const item of field.split(",")) {
    const range = /^(\d+)-(\d+)$/.exec(item);
    if (range) {
      for (let n = Number(range[1]); n <= Number(range[2]); n++) add(n);
    } else if (isPlainNumber(item)) {
      add(Number(item));
    }
  }
  return days;
}

interface CronFields {
  minute: string;
  hour: string;
  dayOfMonth: string;
  month: string;
  dayOfWeek: string;
  simple: boolean;
}

function cronFields(spec: { expr: string; tz?: string }): CronFields {
  const [minute = "", hour = "", dayOfMonth = "*", month = "*", dayOfWeek = "*"] = spec.expr
    .trim()
    .split(/\s+/);
  const simple = isPlainNumber(minute) && isPlainNumber(hour) && !spec.tz;
  return { minute, hour, dayOfMonth, month, dayOfWeek, simple };
}

function cronTime(fields: CronFields): string {
  const hour = isPlainNumber(fields.hour) ? Number(fields.hour) : 9;
  const minute = isPlainNumber(fields.minute) ? Number(fields.minute) : 0;
  return `${twoDigits(hour)}:${twoDigits(minute)}`;
}

export function describeSchedule(spec: ScheduleSpec): string {
  if (spec.kind === "at") return `不重复 · ${spec.at.replace("T", " ")}`;
  if (spec.kind === "every") {
    const minutes = Math.round(spec.everyMs / 60000);
    return minutes >= 60 && minutes % 60 === 0
      ? `间隔 · 每 ${minutes / 60} 小时`
      : `间隔 · 每 ${minutes} 分钟`;
  }
  const fields = cronFields(spec);
  const time = cronTime(fields);
  if (spec.skipHolidays) return `工作日(跳过节假日) · ${time}`;
  if (fields.simple && fields.month === "*") {
    if (fields.dayOfMonth === "*" && fields.dayOfWeek === "*") return `每天 · ${time}`;
    if (fields.dayOfMonth === "*") {
      const days = parseWeekdayList(fields.dayOfWeek);
      if (days.length > 0) return `每周 · ${days.map((d) => dayNames[d]).join(" ")} · ${time}`;
    } else if (fields.dayOfWeek === "*" && isPlainNumber(fields.dayOfMonth)) {
      return `每月 ${Number(fields.dayOfMonth)} 日 · ${time}`;
    }
  }
  return `Cron: ${spec.expr}` + (spec.tz ? ` (${spec.tz})` : "");
}

// A stored schedule read at the edge; anything unreadable is null.
export function readScheduleSpec(value: unknown): ScheduleSpec | null {
  if (!isObject(value)) return null;
  if (value.kind === "at" && typeof value.at === "string") return { kind: "at", at: value.at };
  if (value.kind === "every" && typeof value.everyMs === "number")
    return { kind: "every", everyMs: value.everyMs };
  if (value.kind === "cron" && typeof value.expr === "string") {
    const spec: ScheduleSpec = { kind: "cron", expr: value.expr };
    if (typeof value.tz === "string" && value.tz) spec.tz = value.tz;
    if (value.skipHolidays === true) spec.skipHolidays = true;
    return spec;
  }
  return null;
}

const stringList = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];

export function readPayload(value: unknown): AgentTurnPayload {
  const record = isObject(value) ? value : {};
  const payload: AgentTurnPayload = {
    kind: "agentTurn",
    message: typeof record.message === "string" ? record.message : "",
  };
  if (typeof record.model === "string" && record.model) payload.model = record.model;
  if (typeof record.workDir === "string" && record.workDir) payload.workDir = record.workDir;
  const files = stringList(record.contextFiles);
  const dirs = stringList(record.contextDirs);
  if (files.length) payload.contextFiles = files;
  if (dirs.length) payload.contextDirs = dirs;
  return payload;
}

export function scheduleOfForm(form: ScheduleForm): ScheduleSpec {
  switch (form.repeatKind) {
    case "once":
      return { kind: "at", at: `${form.onceDate}T${form.onceTime}` };
    case "interval":
      return { kind: "every", everyMs: Math.max(1, form.intervalMinutes) * 60000 };
    case "daily":
      return { kind: "cron", expr: buildCronText(form.timeOfDay) };
    case "weekly":
      return { kind: "cron", expr: buildCronText(form.timeOfDay, "*", form.weekdays.join(",")) };
    case "monthly":
      return { kind: "cron", expr: buildCronText(form.timeOfDay, String(form.dayOfMonth)) };
    case "weekdays":
      return { kind: "cron", expr: buildCronText(form.timeOfDay, "*", "1-5"), skipHolidays: true };
    case "custom": {
      const zone = form.cronZone.trim();
      return zone
        ? { kind: "cron", expr: form.cronText.trim(), tz: zone }
        : { kind: "cron", expr: form.cronText.trim() };
    }
  }
}

export function payloadOfForm(form: ScheduleForm): AgentTurnPayload {
  const payload: AgentTurnPayload = { kind: "agentTurn", message: form.message.trim() };
  if (form.model) payload.model = form.model;
  if (form.workDir) payload.workDir = form.workDir;
  const files = form.contextItems.filter((item) => item.type === "file").map((item) => item.path);
  const dirs = form.contextItems.filter((item) => item.type === "folder").map((item) => item.path);
  if (files.length) payload.contextFiles = files;
  if (dirs.length) payload.contextDirs = dirs;
  return payload;
}

// The form's schedule fields for a stored schedule.
function scheduleFields(spec: ScheduleSpec | null): Partial<ScheduleForm> {
  if (!spec) return {};
  if (spec.kind === "at")
    return { repeatKind: "once", onceDate: spec.at.slice(0, 10), onceTime: spec.at.slice(11, 16) };
  if (spec.kind === "every")
    return { repeatKind: "interval", intervalMinutes: Math.max(1, Math.round(spec.everyMs / 60000)) };
  const fields = cronFields(spec);
  const timeOfDay = cronTime(fields);
  if (spec.skipHolidays) return { repeatKind: "weekdays", timeOfDay };
  if (fields.simple && fields.month === "*") {
    if (fields.dayOfMonth === "*" && fields.dayOfWeek === "*") return { repeatKind: "daily", timeOfDay };
    if (fields.dayOfMonth === "*") {
      const weekdays = parseWeekdayList(fields.dayOfWeek);
      if (weekdays.length > 0) return { repeatKind: "weekly", timeOfDay, weekdays };
    } else if (fields.dayOfWeek === "*" && isPlainNumber(fields.dayOfMonth)) {
      return { repeatKind: "monthly", timeOfDay, dayOfMonth: Number(fields.dayOfMonth) };
    }
  }
  return { repeatKind: "custom", cronText: spec.expr, cronZone: spec.tz ?? "" };
}

export function formOfTask(task: ScheduledTask, defaultModel: string): ScheduleForm {
  const payload = readPayload(task.payload);
  const files = (payload.contextFiles ?? []).map((path): ContextItem => ({ type: "file", path }));
  const dirs = (payload.contextDirs ?? []).map((path): ContextItem => ({ type: "folder", path }));
  return {
    ...newScheduleForm(payload.model ?? defaultModel),
    editingId: task.id,
    name: task.name,
    message: payload.message,
    workDir: payload.workDir ?? null,
    contextItems: [...files, ...dirs],
    ...scheduleFields(readScheduleSpec(task.schedule)),
  };
}

const localDate = (d: Date) => `${d.getFullYear()}-${twoDigits(d.getMonth() + 1)}-${twoDigits(d.getDate())}`;
const localTime = (d: Date) => `${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}`;

// The kind's own defaults for fields that are still empty, then the new kind.
export function withRepeatKind(form: ScheduleForm, kind: RepeatKind, now: Date): ScheduleForm {
  const next = { ...form, repeatKind: kind };
  if (kind === "once" && (!form.onceDate || !form.onceTime)) {
    const soon = new Date(now.getTime() + 60000);
    next.onceDate = localDate(soon);
    next.onceTime = localTime(soon);
  }
  if (kind === "interval" && form.intervalMinutes === 0) next.intervalMinutes = 30;
  if (kind === "custom" && !form.cronText) next.cronText = kDefaultCron;
  return next;
}

// The local time of a date and a time text, or null when they name no real moment.
export function localMoment(date: string, time: string): Date | null {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  const t = /^(\d{2}):(\d{2})$/.exec(time);
  if (!d || !t) return null;
  const [year, month, day] = [Number(d[1]), Number(d[2]), Number(d[3])];
  const [hour, minute] = [Number(t[1]), Number(t[2])];
  const moment = new Date(year, month - 1, day, hour, minute);
  const same =
    moment.getFullYear() === year &&
    moment.getMonth() === month - 1 &&
    moment.getDate() === day &&
    moment.getHours() === hour &&
    moment.getMinutes() === minute;
  return same ? moment : null;
}

// The first validation failure, or the empty text.
export function validateForm(form: ScheduleForm, now: Date): string {
  if (!form.name.trim()) return "请输入任务名称";
  if (!form.message.trim()) return "请输入想让昆洛帮你做什么";
  if (form.repeatKind === "once") {
    const moment = localMoment(form.onceDate, form.onceTime);
    if (!moment) return "请选择执行时间";
    if (moment.getTime() <= now.getTime()) return "执行时间需晚于当前时间";
  }
  if (form.repeatKind === "interval") {
    if (!(form.intervalMinutes >= 1)) return "请输入有效的间隔分钟数";
    if (form.intervalMinutes > kMaxIntervalMinutes) return "间隔不能超过一年（525600 分钟）";
  }
  if (form.repeatKind === "weekly" && form.weekdays.length === 0) return "请至少选择一个星期";
  if (form.repeatKind === "custom" && form.cronText.trim().split(/\s+/).length !== 5)
    return "Cron 表达式需为 5 段，例如 0 9 * * 1-5";
  return "";
}

// An RFC 3339 time as local "YYYY-MM-DD HH:mm", "—" when empty or unreadable.
export function formatTaskTime(text: string | null | undefined): string {
  if (!text) return "—";
  const moment = new Date(text);
  if (Number.isNaN(moment.getTime())) return "—";
  return `${localDate(moment)} ${localTime(moment)}`;
}

// The text after the last slash or backslash, the whole path when that is empty.
export function lastPathComponent(path: string): string {
  const tail = path.split(/[\\/]/).pop() ?? "";
  return tail || path;
}

// Adds paths not yet present with the same type, in order.
export function addContextItems(
  items: ContextItem[],
  type: ContextItem["type"],
  paths: string[],
): ContextItem[] {
  const next = [...items];
  for (const path of paths)
    if (!next.some((item) => item.type === type && item.path === path)) next.push({ type, path });
  return next;
}

export const kDuePollMs = 5000;
const kLongestWaitMs = 3600000;

// How long the page waits before reading the list again so that a run by the scheduler shows:
// until the first enabled task is due, then every few seconds while one is overdue; null when
// no task is due at all.
export function dueReloadDelay(tasks: readonly ScheduledTask[], now: number): number | null {
  const due = tasks
    .filter((task) => task.enabled && task.next_run)
    .map((task) => new Date(task.next_run ?? "").getTime())
    .filter((time) => !Number.isNaN(time));
  if (due.length === 0) return null;
  const wait = Math.min(...due) - now;
  return wait <= 0 ? kDuePollMs : Math.min(wait + 1000, kLongestWaitMs);
}
