// Tool-step labels and details by tool name.
import { describe, expect, it } from "vitest";
import {
  doneToolLabel,
  isMcpToolName,
  parseToolArgs,
  runningToolLabel,
  toolKey,
  toolStepDetail,
} from "../../../src/chat/view/toolLabels";

describe("toolKey", () => {
  it.each([
    ["TodoWrite", "todo_write"],
    ["WebSearch", "web_search"],
    ["Read", "read"],
    ["load_skill", "load_skill"],
  ])("%s → %s", (name, key) => expect(toolKey(name)).toBe(key));
});

describe("labels", () => {
  // name, arguments, result, running label, done label
  it.each([
    ["TodoWrite without action", "TodoWrite", "{}", "", "正在更新待办", "已更新待办"],
    ["TodoWrite add", "TodoWrite", '{"action":"add"}', "", "正在添加待办", "已添加待办"],
    ["TodoWrite with unparsable arguments", "TodoWrite", "{", "", "正在更新待办", "已更新待办"],
    ["MCP tool with __ in its name", "mcp__s__a__b", "{}", "", "执行 s: a__b", "已执行 s: a__b"],
    ["Grep with no matches", "Grep", "{}", "No matches found", "正在搜索", "无匹配结果"],
    ["Grep with 无匹配", "Grep", "{}", "无匹配", "正在搜索", "无匹配结果"],
    ["Grep with three lines", "Grep", "{}", "a:1\n\nb:2\nc:3\n", "正在搜索", "找到 3 个匹配"],
    ["Grep with an empty result", "Grep", "{}", "", "正在搜索", "无匹配结果"],
    ["Glob with an empty result", "Glob", "{}", "", "正在探索文件", "未找到文件"],
    ["Glob with No files", "Glob", "{}", "NO FILES found", "正在探索文件", "未找到文件"],
    ["Glob with two files", "Glob", "{}", "a.ts\nb.ts", "正在探索文件", "找到 2 个文件"],
    ["Bash", "Bash", "{}", "out", "正在执行命令", "已执行命令"],
    ["WebFetch", "WebFetch", "{}", "", "正在获取", "已获取"],
    ["Task", "Task", "{}", "", "正在执行任务", "任务已完成"],
    ["a compact step keeps its dots", "compact", "{}", "", "正在压缩...", "已压缩上下文"],
    ["SearchCodebase is spelled out", "SearchCodebase", "{}", "", "Search Codebase", "已完成"],
    ["load_skill is spelled out", "load_skill", "{}", "", "load skill", "已完成"],
    ["GenerateImage is spelled out", "GenerateImage", "{}", "", "Generate Image", "已完成"],
    ["the memory step keeps its name", "记忆调取", "{}", "", "记忆调取", "已完成"],
    ["an empty name", "", "{}", "", "", ""],
  ])("%s", (_name, tool, args, result, running, done) => {
    expect(runningToolLabel(tool, args)).toBe(running);
    expect(doneToolLabel(tool, args, result)).toBe(done);
  });
});

describe("toolStepDetail", () => {
  it.each([
    ["Read takes the base name of file_path", "Read", { file_path: "/a/b/c.ts" }, "c.ts"],
    ["Edit takes a Windows base name", "Edit", { file_path: "C:\\x\\y.md" }, "y.md"],
    ["Write falls back to path", "Write", { path: "/w/new.txt" }, "new.txt"],
    ["Grep with a folder", "Grep", { pattern: "foo", path: "src" }, "foo in src"],
    ["Grep without a folder", "Grep", { pattern: "foo" }, "foo"],
    ["Glob shows its pattern only", "Glob", { pattern: "**/*.ts", path: "src" }, "**/*.ts"],
    ["Bash joins continued lines", "Bash", { command: "ls \\\n   -la \\  \n /tmp  " }, "ls  -la  /tmp"],
    ["WebFetch drops www.", "WebFetch", { url: "https://www.example.test/a?b" }, "example.test"],
    [
      "WebFetch of an unparsable address",
      "WebFetch",
      { url: "not a url but quite a long text here" },
      "not a url but quite a long tex",
    ],
    ["WebSearch", "WebSearch", { query: "q" }, "q"],
    ["Task with a description", "Task", { description: "d", subagent_type: "s" }, "d"],
    ["Task without a description", "Task", { subagent_type: "s" }, "s"],
    ["an MCP tool has none", "mcp__s__a", { query: "q" }, ""],
    ["a tool without a rule has none", "TodoWrite", { todos: [] }, ""],
    ["a number argument reads as text", "Grep", { pattern: 42 }, "42"],
  ])("%s", (_name, tool, args, detail) => {
    expect(toolStepDetail(tool, JSON.stringify(args))).toBe(detail);
  });
});

describe("argument and name rules", () => {
  it.each([
    ["", {}],
    ["[1]", {}],
    ["nope", {}],
    ['{"a":1}', { a: 1 }],
  ])("parseToolArgs(%j)", (text, value) => expect(parseToolArgs(text)).toEqual(value));

  it.each([
    ["mcp__s__a", true],
    ["mcp__s__", false],
    ["mcp____a", false],
    ["mcp___x__a", true],
    ["mcp_s__a", false],
    ["Read", false],
  ])("isMcpToolName(%j) is %s", (name, yes) => expect(isMcpToolName(name)).toBe(yes));
});
