// The company records the account server answers, read at the edge into typed records, with
// their labels, the hire dialog's preset roles and the values derived from them.
import { isObject } from "../lib/json";
import type { BadgeTone } from "../controls/Badge";

export interface CompanyEmployee {
  id: string;
  name: string;
  role: string;
  efficiency: number;
  status: string;
  tasksCompleted: number;
  totalWorkMinutes: number;
  currentTask: { name: string } | null;
}

export interface CompanyTask {
  id: string;
  name: string;
  status: string;
  assignedTo: { name: string } | null;
  cost: number;
  description: string;
  output: string | null;
}

export interface CompanyPhase {
  title: string;
  summary: string;
  tasks: CompanyTask[];
}

export interface CompanyLog {
  kind: string;
  description: string;
  amount: number;
  balanceAfter: number;
  createdAt: string;
}

export interface Company {
  id: string;
  name: string;
  status: string;
  goal: string;
  conditions: string | null;
  totalBudget: number;
  usedBudget: number;
  durationDays: number;
  employees: CompanyEmployee[];
  phases: CompanyPhase[];
  // Oldest first, as the server keeps them.
  logs: CompanyLog[];
}

// What a new employee is hired with; `skills` is left out when blank.
export interface NewEmployee {
  name: string;
  role: string;
  skills?: string;
  efficiency: number;
}

export const kCompanyStatusLabels: Record<string, string> = {
  draft: "待启动",
  active: "运行中",
  completed: "已完成",
  cancelled: "已停业",
};

export const kPresetRoles = [
  "产品经理",
  "前端工程师",
  "后端工程师",
  "UI/UX 设计师",
  "运维工程师",
  "市场专员",
  "数据分析师",
  "测试工程师",
  "技术负责人",
  "客服专员",
] as const;

export const kTaskStatusLabels: Record<string, string> = {
  pending: "待执行",
  running: "执行中",
  completed: "已完成",
  failed: "失败",
  skipped: "跳过",
};

// The badge tones of the company and task statuses; an unknown status has none.
const kCompanyStatusTones: Record<string, BadgeTone> = {
  draft: "neutral",
  active: "success",
  completed: "info",
  cancelled: "error",
};
const kTaskStatusTones: Record<string, BadgeTone> = {
  pending: "neutral",
  skipped: "neutral",
  running: "primary",
  completed: "success",
  failed: "error",
};
export const companyStatusTone = (status: string): BadgeTone => kCompanyStatusTones[status] ?? "plain";
export const taskStatusTone = (status: string): BadgeTone => kTaskStatusTones[status] ?? "plain";

// The label of a task status; an unknown status shows as it is.
export const taskStatusLabel = (status: string): string => kTaskStatusLabels[status] ?? status;

// The state a task's status dot shows.
export function taskDotState(status: string): "running" | "completed" | "failed" | "neutral" {
  return status === "running" || status === "completed" || status === "failed" ? status : "neutral";
}

// A phase's progress: "{completed}/{total} 完成", with " · {running} 执行中" while some run.
export function phaseProgress(phase: CompanyPhase): string {
  const completed = phase.tasks.filter((task) => task.status === "completed").length;
  const running = phase.tasks.filter((task) => task.status === "running").length;
  const done = `${completed}/${phase.tasks.length} 完成`;
  return running > 0 ? `${done} · ${running} 执行中` : done;
}

const twoDigits = (value: number) => String(value).padStart(2, "0");

// A ledger entry's time as local MM-DD HH:mm; empty when missing or unreadable.
export function logTime(createdAt: string): string {
  const time = createdAt === "" ? NaN : new Date(createdAt).getTime();
  if (Number.isNaN(time)) return "";
  const date = new Date(time);
  return `${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())} ${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;
}

// The label of a company status; an unknown status shows as it is.
export const companyStatusLabel = (status: string): string => kCompanyStatusLabels[status] ?? status;

// Budget use in percent: 0 without a company or a positive total, else at most 100.
export function budgetPercent(company: Company | null): number {
  if (!company || company.totalBudget <= 0) return 0;
  return Math.min(100, Math.round((company.usedBudget / company.totalBudget) * 100));
}

export function remainingBudget(company: Company): number {
  return Math.max(0, company.totalBudget - company.usedBudget);
}

export function taskCount(company: Company): number {
  return company.phases.reduce((sum, phase) => sum + phase.tasks.length, 0);
}

export const workHours = (employee: CompanyEmployee): number => Math.floor(employee.totalWorkMinutes / 60);

// The `count` newest ledger entries, newest first.
export const newestLogs = (company: Company, count: number): CompanyLog[] =>
  company.logs.slice(-count).reverse();

// A number with the locale's digit grouping.
export const grouped = (value: number): string => value.toLocaleString();

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const number = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const optionalText = (value: unknown): string | null =>
  typeof value === "string" && value !== "" ? value : null;
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

// Ids may come as numbers; they are used as texts.
function id(value: unknown): string | null {
  if (typeof value === "string" && value !== "") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return null;
}

function named(value: unknown): { name: string } | null {
  return isObject(value) && typeof value.name === "string" ? { name: value.name } : null;
}

function readEmployee(value: unknown): CompanyEmployee | null {
  if (!isObject(value)) return null;
  const employeeId = id(value.id);
  if (employeeId === null) return null;
  return {
    id: employeeId,
    name: text(value.name),
    role: text(value.role),
    efficiency: number(value.efficiency),
    status: text(value.status),
    tasksCompleted: number(value.tasksCompleted),
    totalWorkMinutes: number(value.totalWorkMinutes),
    currentTask: named(value.currentTask),
  };
}

function readTask(value: unknown): CompanyTask | null {
  if (!isObject(value)) return null;
  return {
    id: id(value.id) ?? "",
    name: text(value.name),
    status: text(value.status),
    assignedTo: named(value.assignedTo),
    cost: number(value.cost),
    description: text(value.description),
    output: optionalText(value.output),
  };
}

function readPhase(value: unknown): CompanyPhase | null {
  if (!isObject(value)) return null;
  return {
    title: text(value.title),
    summary: text(value.summary),
    tasks: present(list(value.tasks).map(readTask)),
  };
}

function readLog(value: unknown): CompanyLog | null {
  if (!isObject(value)) return null;
  return {
    kind: text(value.kind),
    description: text(value.description),
    amount: number(value.amount),
    balanceAfter: number(value.balanceAfter),
    createdAt: text(value.createdAt),
  };
}

function present<T>(values: (T | null)[]): T[] {
  return values.filter((value): value is T => value !== null);
}

// One company of a server answer; null when it is not an object with an id. Fields that are
// missing or of another kind read as empty (texts, lists) or 0 (numbers).
export function readCompany(value: unknown): Company | null {
  if (!isObject(value)) return null;
  const companyId = id(value.id);
  if (companyId === null) return null;
  return {
    id: companyId,
    name: text(value.name),
    status: text(value.status),
    goal: text(value.goal),
    conditions: optionalText(value.conditions),
    totalBudget: number(value.totalBudget),
    usedBudget: number(value.usedBudget),
    durationDays: number(value.durationDays),
    employees: present(list(value.employees).map(readEmployee)),
    phases: present(list(value.phases).map(readPhase)),
    logs: present(list(value.logs).map(readLog)),
  };
}

// The companies of a list answer (entries that are not companies are left out); null when the
// answer is not a list.
export function readCompanies(value: unknown): Company[] | null {
  return Array.isArray(value) ? present(value.map(readCompany)) : null;
}
