// The task panel's rules: tab strip and closing, experts opening by themselves, the summary's
// items, the command log's entries, the file filter, count and sizes.
import { describe, expect, it } from "vitest";
import type { DisplayMessage, ToolCallView } from "../../../../src/chat/messages";
import { commandEntries, commandTranscript } from "../../../../src/pages/chat/taskPanel/commandLog";
import { expertLook } from "../../../../src/pages/chat/taskPanel/expertRoles";
import { countLine, entryShown } from "../../../../src/pages/chat/taskPanel/fileTree";
import { formatFileSize } from "../../../../src/lib/fileSize";
import {
  closeTab,
  expertsJoined,
  kInitialPanelState,
  openTab,
  stripTabs,
  type PanelState,
} from "../../../../src/pages/chat/taskPanel/panelState";
import {
  artifactIconKind,
  baseName,
  progressColour,
  progressItems,
  referenceLabel,
} from "../../../../src/pages/chat/taskPanel/summary";

const state = (fields: Partial<PanelState>): PanelState => ({ ...kInitialPanelState, ...fields });

describe("tab strip", () => {
  it("shows the fixed tabs, then the open closable ones in their order", () => {
    expect(stripTabs(kInitialPanelState)).toEqual(["summary", "terminal", "files"]);
    const all = openTab(openTab(openTab(kInitialPanelState, "lan"), "knowledge"), "experts");
    expect(stripTabs(all)).toEqual(["summary", "terminal", "files", "experts", "knowledge", "lan"]);
    expect(all.activeTab).toBe("experts");
  });

  it.each([
    [
      "active knowledge with LAN open",
      state({ activeTab: "knowledge", knowledgeOpen: true, lanOpen: true }),
      "knowledge",
      "lan",
    ],
    [
      "active knowledge alone",
      state({ activeTab: "knowledge", knowledgeOpen: true }),
      "knowledge",
      "summary",
    ],
    [
      "active LAN with knowledge open",
      state({ activeTab: "lan", knowledgeOpen: true, lanOpen: true }),
      "lan",
      "knowledge",
    ],
    ["active LAN alone", state({ activeTab: "lan", lanOpen: true }), "lan", "summary"],
    [
      "active experts with both open",
      state({ activeTab: "experts", expertsOpen: true, lanOpen: true, knowledgeOpen: true }),
      "experts",
      "summary",
    ],
    [
      "inactive knowledge",
      state({ activeTab: "files", knowledgeOpen: true, lanOpen: true }),
      "knowledge",
      "files",
    ],
  ] as const)("closing %s makes %s → %s active", (_name, before, tab, active) => {
    const after = closeTab(before, tab);
    expect(after.activeTab).toBe(active);
    expect(stripTabs(after)).not.toContain(tab);
  });

  it("experts open by themselves only while closed and when there are some", () => {
    expect(expertsJoined(kInitialPanelState, 0)).toBe(kInitialPanelState);
    const opened = expertsJoined(state({ activeTab: "files" }), 2);
    expect(opened).toMatchObject({ expertsOpen: true, activeTab: "experts" });
    const elsewhere = { ...opened, activeTab: "terminal" as const };
    expect(expertsJoined(elsewhere, 3)).toBe(elsewhere);
  });
});

describe("summary", () => {
  it("lists to-dos by state with their suffixes, then sub-agents with their tasks", () => {
    const todo = (content: string, status: string) => ({ id: content, content, status, depends_on: [] });
    const items = progressItems(
      [
        todo("读需求", "completed"),
        todo("写代码", "in_progress"),
        todo("等接口", "blocked_by"),
        todo("发版本", "pending_confirmation"),
        todo("写文档", "pending"),
      ],
      [
        { id: "a", name: "调研员", status: "done", task: "查资料" },
        { id: "b", name: "QA", status: "running" },
        { id: "c", name: "审查", status: "failed" },
      ],
    );
    expect(items).toEqual([
      { state: "done", text: "读需求" },
      { state: "running", text: "写代码" },
      { state: "blocked", text: "等接口（等待依赖）" },
      { state: "confirming", text: "发版本（待确认）" },
      { state: "pending", text: "写文档" },
      { state: "done", text: "调研员 · 查资料" },
      { state: "running", text: "QA" },
      { state: "pending", text: "审查" },
    ]);
    expect(items.map((i) => progressColour(i.state))).toEqual([
      "#059669",
      "#3b82f6",
      "#d1d5db",
      "#d1d5db",
      "#d1d5db",
      "#059669",
      "#3b82f6",
      "#d1d5db",
    ]);
  });

  it.each([
    ["out/report.PDF", "pdf", "report.PDF"],
    ["C:\\work\\data.xlsx", "sheet", "data.xlsx"],
    ["a/b.xls", "sheet", "b.xls"],
    ["table.csv", "sheet", "table.csv"],
    ["notes.md", "document", "notes.md"],
    ["Makefile", "document", "Makefile"],
    ["dir.pdf/readme", "document", "readme"],
  ])("%s has the %s icon and reads %s", (path, kind, name) => {
    expect(artifactIconKind(path)).toBe(kind);
    expect(baseName(path)).toBe(name);
  });

  it.each([
    [{ kind: "mcp", name: "github" }, "MCP · github"],
    [{ kind: "skill", name: "docx" }, "技能 · Word 技能"],
    [{ kind: "skill", name: "my-skill" }, "技能 · my-skill"],
    [{ kind: "memory", name: "soul.md" }, "记忆 · soul.md"],
    [{ kind: "other", name: "x" }, "记忆 · x"],
  ])("the reference %o reads %s", (ref, label) => {
    expect(referenceLabel(ref)).toBe(label);
  });
});

describe("command log", () => {
  const call = (id: string, name: string, fields: Partial<ToolCallView> = {}): ToolCallView => ({
    id,
    name,
    arguments: "{}",
    status: "done",
    ...fields,
  });
  const message = (id: string, fields: Partial<DisplayMessage>): DisplayMessage => ({
    id,
    role: "assistant",
    content: "",
    timestamp: "2026-03-01 08:00:00",
    ...fields,
  });

  it("takes stored calls in order, then live ones; a repeated id keeps its place", () => {
    const entries = commandEntries(
      [
        message("m1", { toolCalls: [call("c1", "Bash", { result: "listed" })] }),
        message("m2", {
          segments: [
            { kind: "text", text: "看看" },
            { kind: "tool", toolCall: call("c2", "Read", { result: "body", errorText: "读取失败" }) },
          ],
        }),
        message("m3", {
          toolCalls: [call("c3", "Grep")],
          segments: [{ kind: "tool", toolCall: call("c9", "Skip") }],
        }),
      ],
      [
        call("c4", "Write", { status: "running" }),
        call("c1", "Bash", { result: "again" }),
        call("c5", "Bash", { result: "missing\n[exit code: 1]" }),
      ],
    );
    expect(entries).toEqual([
      { id: "c1", command: "Bash", output: "again", status: "success" },
      { id: "c2", command: "Read", output: "读取失败", status: "error" },
      { id: "c3", command: "Grep", output: "", status: "success" },
      { id: "c4", command: "Write", output: "", status: "running" },
      // A command that exited with a code other than 0 failed, though the tool answered.
      { id: "c5", command: "Bash", output: "missing\n[exit code: 1]", status: "error" },
    ]);
    expect(commandTranscript(entries.slice(0, 2))).toBe("$ Bash\nagain\n\n$ Read\n读取失败");
  });
});

describe("file tree", () => {
  const entry = (name: string, is_dir = false) => ({ name, path: `/w/${name}`, is_dir, size: 1 });
  const root = [entry("src", true), entry("README.md"), entry("main.cpp"), entry("docs", true)];

  it.each([
    ["", "文件 2 / 2", ["src", "README.md", "main.cpp", "docs"]],
    ["  READ ", "文件 1 / 2", ["src", "README.md", "docs"]],
    ["nothing", "文件 0 / 2", ["src", "docs"]],
  ])("the filter %j counts %s and keeps %j", (query, count, shown) => {
    const key = query.trim().toLowerCase();
    expect(countLine(root, key)).toBe(count);
    expect(root.filter((e) => entryShown(e, key)).map((e) => e.name)).toEqual(shown);
  });

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [5 * 1048576 + 524288, "5.5 MB"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe("expert roles", () => {
  it("a known role has its label and colour; another the expert's name in grey", () => {
    expect(expertLook("qa", "小测")).toMatchObject({ label: "QA 工程师", colour: "#f59e0b" });
    expect(expertLook("astronaut", "宇航员")).toMatchObject({ label: "宇航员", colour: "#6b7280" });
    expect(expertLook(undefined, "无名")).toMatchObject({ label: "无名", colour: "#6b7280" });
  });
});
