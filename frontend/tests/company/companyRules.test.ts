// The company page's pure rules: status labels and dots, a phase's progress, the budget
// figures, the ledger's time and the create dialog's fields.
import { describe, expect, it } from "vitest";
import {
  budgetPercent,
  companyStatusLabel,
  logTime,
  phaseProgress,
  readCompany,
  remainingBudget,
  taskCount,
  taskDotState,
  taskStatusLabel,
  workHours,
  type Company,
  type CompanyTask,
} from "../../src/company/companyRecords";
import { failureNotice } from "../../src/company/companyApi";
import { canCreate, readBudget, readDays } from "../../src/pages/company/CreateDialog";

const company = (fields: Record<string, unknown>): Company => readCompany({ id: "c", ...fields })!;
const task = (status: string): CompanyTask => ({
  id: status,
  name: status,
  status,
  assignedTo: null,
  cost: 0,
  description: "",
  output: null,
});

describe("status labels", () => {
  it.each([
    ["draft", "待启动"],
    ["active", "运行中"],
    ["completed", "已完成"],
    ["cancelled", "已停业"],
    ["paused", "paused"],
  ])("the company status %s reads %s", (status, label) => {
    expect(companyStatusLabel(status)).toBe(label);
  });

  it.each([
    ["pending", "待执行", "neutral"],
    ["running", "执行中", "running"],
    ["completed", "已完成", "completed"],
    ["failed", "失败", "failed"],
    ["skipped", "跳过", "neutral"],
    ["blocked", "blocked", "neutral"],
    ["", "", "neutral"],
  ])("the task status %s reads %s with a %s dot", (status, label, dot) => {
    expect(taskStatusLabel(status)).toBe(label);
    expect(taskDotState(status)).toBe(dot);
  });
});

describe("a phase's progress", () => {
  it.each([
    [[], "0/0 完成"],
    [["completed", "pending"], "1/2 完成"],
    [["completed", "running", "running", "failed"], "1/4 完成 · 2 执行中"],
  ])("tasks %j read %s", (statuses, text) => {
    expect(phaseProgress({ title: "", summary: "", tasks: statuses.map(task) })).toBe(text);
  });
});

describe("budget figures", () => {
  it.each([
    [0, 0, 0, 0],
    [150, 100, 100, 0],
    [1250, 3000, 42, 1750],
    [10, -5, 0, 0],
    [0, 3000, 0, 3000],
  ])("used %d of %d is %d %% with %d remaining", (used, total, percent, remaining) => {
    const record = company({ usedBudget: used, totalBudget: total });
    expect(budgetPercent(record)).toBe(percent);
    expect(remainingBudget(record)).toBe(remaining);
  });

  it("counts the tasks of every phase and reads malformed ones as empty", () => {
    const record = company({
      phases: [{ tasks: [{ id: 1 }, { id: 2 }] }, { tasks: "junk" }, "junk", { tasks: [{ id: 3 }] }],
    });
    expect(taskCount(record)).toBe(3);
    expect(company({ phases: null }).phases).toEqual([]);
  });

  it.each([
    [0, 0],
    [59, 0],
    [185, 3],
    [Number.NaN, 0],
  ])("%d working minutes are %d hours", (minutes, hours) => {
    const employee = company({ employees: [{ id: "e", totalWorkMinutes: minutes }] }).employees[0]!;
    expect(workHours(employee)).toBe(hours);
  });
});

describe("the ledger's time", () => {
  it.each([
    [new Date(2026, 2, 1, 8, 5).toISOString(), "03-01 08:05"],
    [new Date(2026, 11, 31, 23, 59).toISOString(), "12-31 23:59"],
    ["", ""],
    ["yesterday", ""],
  ])("%s shows as %j", (createdAt, shown) => {
    expect(logTime(createdAt)).toBe(shown);
  });
});

describe("the create dialog's fields", () => {
  it.each([
    ["3000", 3000],
    ["", 0],
    ["abc", 0],
    ["99.5", 99.5],
  ])("the budget %j reads %d", (input, budget) => {
    expect(readBudget(input)).toBe(budget);
  });

  it.each([
    ["14", 14],
    ["", 7],
    ["0", 7],
    ["x", 7],
  ])("the days %j read %d", (input, days) => {
    expect(readDays(input)).toBe(days);
  });

  it.each([
    ["做个记账 App", 99, false, false],
    ["做个记账 App", 100, false, true],
    ["   ", 3000, false, false],
    ["做个记账 App", 3000, true, false],
  ])("goal %j with budget %d (busy %s) may be created: %s", (goal, budget, busy, allowed) => {
    expect(canCreate(goal, budget, busy)).toBe(allowed);
  });
});

describe("the text of a failed action", () => {
  it.each([
    ["the server's text", new Error("员工正在工作"), "员工正在工作"],
    ["an empty message", new Error(""), "添加失败"],
    ["a network failure", new TypeError("Failed to fetch"), "添加失败"],
    ["an answer that is not JSON", new SyntaxError("Unexpected token < in JSON"), "添加失败"],
    ["a thrown text", "boom", "添加失败"],
  ])("%s shows as %j", (_, error, shown) => {
    expect(failureNotice(error, "添加失败")).toBe(shown);
  });
});
