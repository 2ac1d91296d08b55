// The schedule page's pure rules: cron texts, summaries, weekday lists, the form's schedule and
// payload, its fill from a stored task, its validation and the list's times.
import { describe, expect, it } from "vitest";
import type { ScheduledTask } from "../../../src/api/contract.gen";
import {
  addContextItems,
  buildCronText,
  describeSchedule,
  dueReloadDelay,
  formatTaskTime,
  formOfTask,
  lastPathComponent,
  newScheduleForm,
  parseWeekdayList,
  payloadOfForm,
  readScheduleSpec,
  scheduleOfForm,
  validateForm,
  withRepeatKind,
  type ScheduleForm,
  type ScheduleSpec,
} from "../../../src/pages/schedule/scheduleRules";

const form = (fields: Partial<ScheduleForm> = {}): ScheduleForm => ({
  ...newScheduleForm("m1"),
  name: "日报",
  message: "整理进展",
  ...fields,
});

const task = (
  schedule: unknown,
  payload: unknown = { kind: "agentTurn", message: "做事" },
): ScheduledTask => ({
  id: "t1",
  chat_id: null,
  name: "任务",
  cron: "",
  prompt: "",
  schedule,
  payload,
  enabled: true,
  delete_after_run: false,
  last_run: null,
  next_run: null,
});

describe("buildCronText", () => {
  it.each([
    ["09:00", "*", "*", "00 09 * * *"],
    ["18:30", "*", "*", "30 18 * * *"],
    ["9:5", "*", "*", "05 09 * * *"],
    ["xx:yy", "*", "*", "00 09 * * *"],
    ["", "*", "*", "00 09 * * *"],
    ["07:15", "*", "1,2,3,4,5,0", "15 07 * * 1,2,3,4,5,0"],
    ["09:00", "31", "*", "00 09 31 * *"],
    ["23:59", "*", "1-5", "59 23 * * 1-5"],
  ])("%s dom %s dow %s → %s", (time, dom, dow, expected) => {
    expect(buildCronText(time, dom, dow)).toBe(expected);
  });
});

describe("parseWeekdayList", () => {
  it.each([
    ["1-5", [1, 2, 3, 4, 5]],
    ["0", [0]],
    ["7", [0]],
    ["1,7,0", [1, 0]],
    ["5,1-3", [5, 1, 2, 3]],
    ["6-8", [6, 0, 1]],
    ["MON,2,*/2", [2]],
    ["*", []],
    ["", []],
  ])("%s → %j", (field, days) => {
    expect(parseWeekdayList(field)).toEqual(days);
  });
});

describe("describeSchedule", () => {
  it.each<[ScheduleSpec, string]>([
    [{ kind: "at", at: "2027-03-01T08:05" }, "不重复 · 2027-03-01 08:05"],
    [{ kind: "every", everyMs: 5400000 }, "间隔 · 每 90 分钟"],
    [{ kind: "every", everyMs: 7200000 }, "间隔 · 每 2 小时"],
    [{ kind: "every", everyMs: 60000 }, "间隔 · 每 1 分钟"],
    [{ kind: "every", everyMs: 1800000 }, "间隔 · 每 30 分钟"],
    [{ kind: "cron", expr: "00 09 * * *" }, "每天 · 09:00"],
    [{ kind: "cron", expr: "5 7" }, "每天 · 07:05"],
    [{ kind: "cron", expr: "0 9 * * 1-5" }, "每周 · 周一 周二 周三 周四 周五 · 09:00"],
    [{ kind: "cron", expr: "30 18 * * 1,2,3,4,5,0" }, "每周 · 周一 周二 周三 周四 周五 周日 · 18:30"],
    [{ kind: "cron", expr: "0 9 31 * *" }, "每月 31 日 · 09:00"],
    [{ kind: "cron", expr: "0 9 * * 1-5", skipHolidays: true }, "工作日(跳过节假日) · 09:00"],
    [{ kind: "cron", expr: "*/15 * * * *", skipHolidays: true }, "工作日(跳过节假日) · 09:00"],
    [{ kind: "cron", expr: "*/15 9 * * *" }, "Cron: */15 9 * * *"],
    [{ kind: "cron", expr: "0 9 * * *", tz: "Asia/Tokyo" }, "Cron: 0 9 * * * (Asia/Tokyo)"],
    [{ kind: "cron", expr: "0 9 * * MON" }, "Cron: 0 9 * * MON"],
    [{ kind: "cron", expr: "0 9 1 6 *" }, "Cron: 0 9 1 6 *"],
    [{ kind: "cron", expr: "0 9 1-7 * *" }, "Cron: 0 9 1-7 * *"],
    [{ kind: "cron", expr: "0 9 1 * 1" }, "Cron: 0 9 1 * 1"],
  ])("%j → %s", (spec, summary) => {
    expect(describeSchedule(spec)).toBe(summary);
  });
});

describe("scheduleOfForm", () => {
  it.each<[Partial<ScheduleForm>, ScheduleSpec]>([
    [
      { repeatKind: "daily", timeOfDay: "09:00" },
      { kind: "cron", expr: "00 09 * * *" },
    ],
    [
      { repeatKind: "weekly", timeOfDay: "09:00", weekdays: [1, 2, 3, 4, 5, 0] },
      { kind: "cron", expr: "00 09 * * 1,2,3,4,5,0" },
    ],
    [
      { repeatKind: "monthly", timeOfDay: "09:00", dayOfMonth: 31 },
      { kind: "cron", expr: "00 09 31 * *" },
    ],
    [
      { repeatKind: "weekdays", timeOfDay: "08:30" },
      { kind: "cron", expr: "30 08 * * 1-5", skipHolidays: true },
    ],
    [
      { repeatKind: "interval", intervalMinutes: 90 },
      { kind: "every", everyMs: 5400000 },
    ],
    [
      { repeatKind: "interval", intervalMinutes: 0 },
      { kind: "every", everyMs: 60000 },
    ],
    [
      { repeatKind: "once", onceDate: "2030-01-02", onceTime: "03:04" },
      { kind: "at", at: "2030-01-02T03:04" },
    ],
    [
      { repeatKind: "custom", cronText: " */5 * * * * ", cronZone: " " },
      { kind: "cron", expr: "*/5 * * * *" },
    ],
    [
      { repeatKind: "custom", cronText: "0 9 * * *", cronZone: " Asia/Tokyo" },
      { kind: "cron", expr: "0 9 * * *", tz: "Asia/Tokyo" },
    ],
  ])("%j → %j", (fields, spec) => {
    expect(scheduleOfForm(form(fields))).toEqual(spec);
  });
});

describe("payloadOfForm", () => {
  it("leaves absent parts out", () => {
    expect(payloadOfForm(form({ model: "", message: "  跑一下 " }))).toEqual({
      kind: "agentTurn",
      message: "跑一下",
    });
  });
  it("sends model, folder and context lists by type in list order", () => {
    const items = addContextItems(addContextItems([], "folder", ["/d1"]), "file", ["/a", "/b", "/a"]);
    expect(payloadOfForm(form({ workDir: "/w", contextItems: items }))).toEqual({
      kind: "agentTurn",
      message: "整理进展",
      model: "m1",
      workDir: "/w",
      contextFiles: ["/a", "/b"],
      contextDirs: ["/d1"],
    });
  });
});

describe("formOfTask", () => {
  it.each<[unknown, Partial<ScheduleForm>]>([
    [
      { kind: "at", at: "2027-03-01T08:05" },
      { repeatKind: "once", onceDate: "2027-03-01", onceTime: "08:05" },
    ],
    [
      { kind: "every", everyMs: 5400000 },
      { repeatKind: "interval", intervalMinutes: 90 },
    ],
    [
      { kind: "every", everyMs: 1000 },
      { repeatKind: "interval", intervalMinutes: 1 },
    ],
    [
      { kind: "cron", expr: "00 09 * * *" },
      { repeatKind: "daily", timeOfDay: "09:00" },
    ],
    [
      { kind: "cron", expr: "0 9 * * 1-5" },
      { repeatKind: "weekly", timeOfDay: "09:00", weekdays: [1, 2, 3, 4, 5] },
    ],
    [
      { kind: "cron", expr: "0 9 15 * *" },
      { repeatKind: "monthly", timeOfDay: "09:00", dayOfMonth: 15 },
    ],
    [
      { kind: "cron", expr: "30 8 * * 1-5", skipHolidays: true },
      { repeatKind: "weekdays", timeOfDay: "08:30" },
    ],
    [
      { kind: "cron", expr: "*/10 * * * *" },
      { repeatKind: "custom", cronText: "*/10 * * * *", cronZone: "" },
    ],
    [
      { kind: "cron", expr: "0 9 * * *", tz: "Asia/Tokyo" },
      { repeatKind: "custom", cronText: "0 9 * * *", cronZone: "Asia/Tokyo" },
    ],
    [null, { repeatKind: "daily", timeOfDay: "09:00" }],
  ])("%j → %j", (schedule, fields) => {
    expect(formOfTask(task(schedule), "m1")).toMatchObject(fields);
  });

  it("custom schedules save back unchanged", () => {
    for (const spec of [
      { kind: "cron", expr: "*/10 * * * *" },
      { kind: "cron", expr: "0 9 * * *", tz: "Asia/Tokyo" },
    ] as ScheduleSpec[])
      expect(scheduleOfForm(formOfTask(task(spec), "m1"))).toEqual(spec);
  });

  it("fills the payload, files before folders, and the default model when it had none", () => {
    const filled = formOfTask(
      task(
        { kind: "cron", expr: "0 9 * * *" },
        { message: "读", workDir: "/w", contextDirs: ["/d"], contextFiles: ["/f"] },
      ),
      "m-default",
    );
    expect(filled).toMatchObject({
      editingId: "t1",
      name: "任务",
      message: "读",
      workDir: "/w",
      model: "m-default",
      contextItems: [
        { type: "file", path: "/f" },
        { type: "folder", path: "/d" },
      ],
    });
    expect(payloadOfForm(filled).model).toBe("m-default");
  });
});

describe("withRepeatKind", () => {
  const now = new Date(2026, 11, 31, 23, 59);
  it("fills an empty once date and time with one minute from now", () => {
    expect(withRepeatKind(form(), "once", now)).toMatchObject({
      repeatKind: "once",
      onceDate: "2027-01-01",
      onceTime: "00:00",
    });
  });
  it.each<[Partial<ScheduleForm>, ScheduleForm["repeatKind"], Partial<ScheduleForm>]>([
    [{ onceDate: "2030-01-01", onceTime: "10:00" }, "once", { onceDate: "2030-01-01", onceTime: "10:00" }],
    [{ intervalMinutes: 0 }, "interval", { intervalMinutes: 30 }],
    [{ intervalMinutes: 7 }, "interval", { intervalMinutes: 7 }],
    [{ cronText: "" }, "custom", { cronText: "0 9 * * *" }],
    [{ cronText: "1 2 3 4 5", timeOfDay: "07:00" }, "custom", { cronText: "1 2 3 4 5", timeOfDay: "07:00" }],
  ])("%j then %s → %j", (fields, kind, expected) => {
    expect(withRepeatKind(form(fields), kind, now)).toMatchObject({ repeatKind: kind, ...expected });
  });
});

describe("validateForm", () => {
  const now = new Date(2026, 5, 1, 12, 0);
  it.each<[Partial<ScheduleForm>, string]>([
    [{ name: "  " }, "请输入任务名称"],
    [{ name: "", message: "" }, "请输入任务名称"],
    [{ message: " \n" }, "请输入想让昆洛帮你做什么"],
    [{ repeatKind: "once", onceDate: "", onceTime: "10:00" }, "请选择执行时间"],
    [{ repeatKind: "once", onceDate: "2026-02-30", onceTime: "10:00" }, "请选择执行时间"],
    [{ repeatKind: "once", onceDate: "2026-06-01", onceTime: "25:00" }, "请选择执行时间"],
    [{ repeatKind: "once", onceDate: "2026-06-01", onceTime: "12:00" }, "执行时间需晚于当前时间"],
    [{ repeatKind: "once", onceDate: "2026-06-01", onceTime: "12:01" }, ""],
    [{ repeatKind: "interval", intervalMinutes: 0 }, "请输入有效的间隔分钟数"],
    [{ repeatKind: "interval", intervalMinutes: NaN }, "请输入有效的间隔分钟数"],
    [{ repeatKind: "interval", intervalMinutes: 525600 }, ""],
    [{ repeatKind: "interval", intervalMinutes: 525601 }, "间隔不能超过一年（525600 分钟）"],
    [{ repeatKind: "weekly", weekdays: [] }, "请至少选择一个星期"],
    [{ repeatKind: "custom", cronText: "0 9 * *" }, "Cron 表达式需为 5 段，例如 0 9 * * 1-5"],
    [{ repeatKind: "custom", cronText: "0 9 * * * *" }, "Cron 表达式需为 5 段，例如 0 9 * * 1-5"],
    [{ repeatKind: "custom", cronText: "  0  9 * *   1-5 " }, ""],
    [{ repeatKind: "daily" }, ""],
  ])("%j → %s", (fields, error) => {
    expect(validateForm(form(fields), now)).toBe(error);
  });
});

describe("list texts", () => {
  it.each([
    [null, "—"],
    ["", "—"],
    ["not a time", "—"],
  ])("time %j → %s", (text, shown) => {
    expect(formatTaskTime(text)).toBe(shown);
  });
  it("shows an RFC 3339 time in local time", () => {
    const moment = new Date(2026, 2, 4, 5, 6);
    expect(formatTaskTime(moment.toISOString())).toBe("2026-03-04 05:06");
  });
  it.each([
    ["/home/u/proj", "proj"],
    ["C:\\work\\docs", "docs"],
    ["/home/u/proj/", "/home/u/proj/"],
    ["plain", "plain"],
  ])("last path component of %s is %s", (path, tail) => {
    expect(lastPathComponent(path)).toBe(tail);
  });
  it.each([
    [
      { kind: "cron", expr: "0 9 * * *", tz: "", skipHolidays: false },
      { kind: "cron", expr: "0 9 * * *" },
    ],
    [{ kind: "every", everyMs: "60000" }, null],
    ["x", null],
  ])("stored schedule %j reads as %j", (value, spec) => {
    expect(readScheduleSpec(value)).toEqual(spec);
  });
});

describe("dueReloadDelay", () => {
  const now = Date.parse("2026-06-01T12:00:00Z");
  const due = (next_run: string | null, enabled = true) => ({ ...task(null), next_run, enabled });
  it.each<[ScheduledTask[], number | null]>([
    [[], null],
    [[due(null)], null],
    [[due("2026-06-01T12:01:00Z", false)], null],
    [[due("bad")], null],
    [[due("2026-06-01T12:01:00Z")], 61000],
    [[due("2026-06-01T13:00:00Z"), due("2026-06-01T12:00:30Z")], 31000],
    [[due("2026-06-01T11:59:00Z")], 5000],
    [[due("2026-06-01T12:00:00Z")], 5000],
    [[due("2026-06-03T12:00:00Z")], 3600000],
  ])("%j → %j", (tasks, delay) => {
    expect(dueReloadDelay(tasks, now)).toBe(delay);
  });
});
