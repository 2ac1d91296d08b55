// How a tool call reads in the conversation: a present-tense label while it runs, a past-tense
// one when it ran, its own label when refused or failed, and a short detail from its arguments,
// keyed by the tool's name.
import { isObject } from "../../lib/json";

const kRunningLabels: Readonly<Record<string, string>> = {
  read: "正在读取",
  edit: "编辑",
  write: "创建",
  glob: "正在探索文件",
  grep: "正在搜索",
  bash: "正在执行命令",
  web_search: "正在搜索网页",
  academic_search: "正在搜索文献",
  web_fetch: "正在获取",
  todo_write: "正在更新待办",
  task: "正在执行任务",
  agent: "正在运行 Agent",
  compact: "正在压缩...",
  thinking: "正在思考...",
  plan_write: "正在创建计划",
  exit_plan_mode: "正在完成计划",
  image_gen: "正在生图",
  kill_shell: "正在停止终端",
};

const kDoneLabels: Readonly<Record<string, string>> = {
  read: "已读取",
  edit: "编辑",
  write: "创建",
  bash: "已执行命令",
  web_search: "已搜索网页",
  academic_search: "已搜索文献",
  web_fetch: "已获取",
  todo_write: "已更新待办",
  task: "任务已完成",
  agent: "Agent 已完成",
  compact: "已压缩上下文",
  thinking: "思考完成",
  plan_write: "已创建计划",
  exit_plan_mode: "计划已完成",
  image_gen: "图片生成完成",
  kill_shell: "已停止终端",
};

// "TodoWrite" → "todo_write", "WebSearch" → "web_search", "Read" → "read".
export function toolKey(name: string): string {
  return name.replace(/([a-z])([A-Z])/g, "$1_$2").toLowerCase();
}

// The arguments as an object; anything that is not a JSON object gives an empty one.
export function parseToolArgs(text: string | null | undefined): Record<string, unknown> {
  if (!text) return {};
  try {
    const value: unknown = JSON.parse(text);
    return isObject(value) ? value : {};
  } catch {
    return {};
  }
}

export function isMcpToolName(name: string): boolean {
  return /^mcp__.+__.+$/s.test(name);
}

// The server and tool of an MCP tool name; the tool keeps any further "__".
export function splitMcpToolName(name: string): { server: string; tool: string } {
  const pieces = name.split("__");
  return { server: pieces[1] ?? "", tool: pieces.slice(2).join("__") };
}

// "SearchCodebase" → "Search Codebase", "load_skill" → "load skill".
function spelledOut(name: string): string {
  return name.replace(/_/g, " ").replace(/([a-z])([A-Z])/g, "$1 $2");
}

const isAdding = (args: string) => parseToolArgs(args).action === "add";

export function runningToolLabel(name: string, args: string): string {
  if (name === "") return "";
  if (isMcpToolName(name)) {
    const { server, tool } = splitMcpToolName(name);
    return `执行 ${server}: ${tool}`;
  }
  const key = toolKey(name);
  if (key === "todo_write") return isAdding(args) ? "正在添加待办" : "正在更新待办";
  return Object.hasOwn(kRunningLabels, key) ? kRunningLabels[key]! : spelledOut(name);
}

const nonBlankLines = (text: string) => text.split("\n").filter((line) => line.trim() !== "").length;

export function doneToolLabel(name: string, args: string, resultText: string): string {
  if (name === "") return "";
  if (isMcpToolName(name)) {
    const { server, tool } = splitMcpToolName(name);
    return `已执行 ${server}: ${tool}`;
  }
  const key = toolKey(name);
  if (key === "todo_write") return isAdding(args) ? "已添加待办" : "已更新待办";
  if (key === "grep") {
    const count = nonBlankLines(resultText);
    if (/no matches/i.test(resultText) || resultText.includes("无匹配") || count === 0) return "无匹配结果";
    return `找到 ${count} 个匹配`;
  }
  if (key === "glob") {
    const count = nonBlankLines(resultText);
    if (/no files/i.test(resultText) || resultText.includes("未找到") || count === 0) return "未找到文件";
    return `找到 ${count} 个文件`;
  }
  return Object.hasOwn(kDoneLabels, key) ? kDoneLabels[key]! : "已完成";
}

// Every refusal of the permission gate opens with this text, whatever the tool.
const kRefusalPrefix = "用户拒绝执行该命令";

// What became of a call: still running, ran, refused by the permission gate, or failed.
export type ToolStepOutcome = "running" | "ran" | "refused" | "failed";

// The exit code a Bash result names: its last line "[exit code: N]", or the whole text
// "[Command completed with exit code: N]" when the command printed nothing; null for any other
// text.
export function bashExitCode(result: string): number | null {
  const found =
    /\n\[exit code: (-?\d+)\]$/.exec(result) ??
    /^\[Command completed with exit code: (-?\d+)\]$/.exec(result);
  return found ? Number(found[1]) : null;
}

// The non-zero exit code of a Bash call's result, or null (another tool, a code 0, no code).
function failedExit(name: string, result: string | undefined): number | null {
  if (result === undefined || toolKey(name) !== "bash") return null;
  const code = bashExitCode(result);
  return code === 0 ? null : code;
}

// A Bash command that exited with a code other than 0 failed, though the tool answered normally.
export function toolStepOutcome(
  status: string,
  errorText: string | undefined,
  name = "",
  result?: string,
): ToolStepOutcome {
  if (status === "running") return "running";
  if (errorText === undefined) return failedExit(name, result) === null ? "ran" : "failed";
  return errorText.startsWith(kRefusalPrefix) ? "refused" : "failed";
}

// The running label turned into a refusal: "正在执行命令" → "已拒绝执行命令", "编辑" → "已拒绝编辑",
// "执行 s: t" → "已拒绝执行 s: t"; a tool without a row reads "已拒绝执行".
function refusedToolLabel(name: string, args: string): string {
  if (!isMcpToolName(name) && !Object.hasOwn(kRunningLabels, toolKey(name))) return "已拒绝执行";
  return "已拒绝" + runningToolLabel(name, args).replace(/^正在/, "").replace(/\.+$/, "");
}

// The label a tool step shows for its outcome; `response` is its error text, else its result.
export function toolStepLabel(
  outcome: ToolStepOutcome,
  name: string,
  args: string,
  response: string,
): string {
  switch (outcome) {
    case "running":
      return runningToolLabel(name, args) || "正在执行";
    case "ran":
      return doneToolLabel(name, args, response) || "已执行";
    case "refused":
      return refusedToolLabel(name, args);
    case "failed": {
      const code = failedExit(name, response);
      return code === null ? "执行失败" : `命令失败（退出码 ${code}）`;
    }
  }
}

const argText = (args: Record<string, unknown>, key: string): string => {
  const value = args[key];
  if (value === undefined || value === null) return "";
  return typeof value === "string" ? value : String(value);
};

const baseName = (path: string) => path.split(/[/\\]/).pop() ?? "";

function hostOf(url: string): string {
  try {
    return new URL(url).hostname.replace("www.", "");
  } catch {
    return Array.from(url).slice(0, 30).join("");
  }
}

// A short detail of the call (a file name, a pattern, a command); empty when there is none.
export function toolStepDetail(name: string, argsText: string): string {
  if (name === "" || isMcpToolName(name)) return "";
  const args = parseToolArgs(argsText);
  switch (toolKey(name)) {
    case "read":
    case "edit":
    case "write":
      return baseName(args.file_path !== undefined ? argText(args, "file_path") : argText(args, "path"));
    case "grep": {
      const path = argText(args, "path");
      return path !== "" ? `${argText(args, "pattern")} in ${path}` : argText(args, "pattern");
    }
    case "glob":
      return argText(args, "pattern");
    case "bash":
      return argText(args, "command")
        .replace(/\\[^\S\n]*\n\s*/g, " ")
        .trim();
    case "web_fetch":
      return hostOf(argText(args, "url"));
    case "web_search":
    case "academic_search":
      return argText(args, "query");
    case "task":
    case "agent":
      return argText(args, "description") || argText(args, "subagent_type");
    default:
      return "";
  }
}
