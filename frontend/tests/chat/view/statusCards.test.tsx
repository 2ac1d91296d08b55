// The goal card, the expert team, the delivered-file cards and the to-do list.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ArtifactItem } from "../../../src/api/contract.gen";
import { DeliverableCard, deliverableLines, fileBadge } from "../../../src/chat/view/status/DeliverableCard";
import {
  ExpertTeamCard,
  roleLetter,
  subagentStatusLabel,
} from "../../../src/chat/view/status/ExpertTeamCard";
import { GoalProgress, goalView } from "../../../src/chat/view/status/GoalProgress";
import { TodoList, todoLook } from "../../../src/chat/view/status/TodoList";
import { installBridge, type FakeBridge } from "../../fakes/fakeBridge";

describe("goal progress", () => {
  it.each([
    [
      "round 25 of a running goal",
      "running",
      25,
      { label: "执行中", tone: "primary", percent: 100, roundText: "第 20 / 20 轮" },
    ],
    [
      "round 3 of a running goal",
      "running",
      3,
      { label: "执行中", tone: "primary", percent: 15, roundText: "第 3 / 20 轮" },
    ],
    ["a completed goal", "completed", 4, { label: "已完成", tone: "success", percent: 100, roundText: null }],
    [
      "a goal out of budget",
      "budget_exhausted",
      7,
      { label: "轮次预算已用完", tone: "warning", percent: 35, roundText: null },
    ],
    ["an unknown state", "paused", 1, { label: "执行中", tone: "primary", percent: 5, roundText: null }],
  ])("%s", (_case, status, round, view) => {
    expect(goalView({ status, round })).toEqual(view);
  });

  it("a goal without objective reads 目标执行中; the bar follows the rounds", () => {
    const { container } = render(<GoalProgress status="running" round={10} />);
    expect(screen.getByText("目标执行中")).toBeTruthy();
    expect(screen.getByText("第 10 / 20 轮")).toBeTruthy();
    expect((container.querySelector(".q-goal-fill") as HTMLElement).style.width).toBe("50%");
  });
});

describe("expert team", () => {
  it("counts the finished experts and shows each one's role, task and state", () => {
    const { container } = render(
      <ExpertTeamCard
        subagents={[
          { id: "1", name: "调研员", role: "researcher", status: "done", task: "查资料" },
          { id: "2", name: "工程师", role: "fullstack", status: "running" },
          { id: "3", name: "调试员", role: "debugger", status: "failed", task: "修复" },
        ]}
      />,
    );
    expect(screen.getByText("1 / 3 完成")).toBeTruthy();
    expect(screen.getByText("子任务执行中")).toBeTruthy();
    const rows = [...container.querySelectorAll(".q-expert")];
    expect(rows.map((r) => r.querySelector(".q-expert-avatar")!.textContent)).toEqual(["调", "全", "专"]);
    expect(rows.map((r) => r.querySelector(".q-expert-label")!.textContent)).toEqual([
      "已完成",
      "生成中",
      "失败",
    ]);
    expect(rows.map((r) => r.querySelector(".q-spin") !== null)).toEqual([false, true, false]);
  });

  it.each([
    ["qa", "Q"],
    ["reviewer", "审"],
    [undefined, "专"],
  ])("role %s has the letter %s", (role, letter) => {
    expect(roleLetter(role)).toBe(letter);
  });

  it("a state outside the table shows as it is", () => {
    expect(subagentStatusLabel("queued")).toBe("queued");
    expect(subagentStatusLabel("skipped")).toBe("已跳过");
  });
});

describe("delivered files", () => {
  it.each([
    ["report.CANVAS.json", "UI"],
    ["data.json", "JSON"],
    ["notes.md", "MD"],
    ["photo.JPEG", "IMG"],
    ["paper.pdf", "PDF"],
    ["letter.doc", "DOC"],
    ["sheet.xlsx", "XLS"],
    ["slides.ppt", "PPT"],
    ["index.htm", "HTML"],
    ["main.rs", "TXT"],
    ["data.parquet", "PAR"],
    ["Makefile", "FILE"],
  ])("%s has the badge %s", (name, label) => {
    expect(fileBadge(name).label).toBe(label);
  });

  it.each([
    [
      "a relative path equal to the name shows the absolute path",
      { path: "out.md", abs_path: "/w/out.md" },
      "out.md",
      "/w/out.md",
    ],
    [
      "a relative path in a folder shows that path",
      { path: "docs/out.md", abs_path: "/w/docs/out.md" },
      "out.md",
      "docs/out.md",
    ],
    [
      "a Windows path is cut at its backslashes",
      { path: "C:\\w\\r.pdf", abs_path: null },
      "r.pdf",
      "C:\\w\\r.pdf",
    ],
  ])("%s", (_case, artifact, name, detail) => {
    const lines = deliverableLines(artifact as Pick<ArtifactItem, "path" | "abs_path">);
    expect([lines.name, lines.detail]).toEqual([name, detail]);
  });

  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installBridge()
      .answer("open_artifact_window", () => null)
      .answer("open_with_system", () => null)
      .answer("reveal_in_folder", () => {
        throw "no file manager";
      });
  });

  const artifact: ArtifactItem = {
    id: "a1",
    path: "out/report.md",
    abs_path: "/w/out/report.md",
    kind: "deliverable",
    tool_name: "present_files",
  };

  it("a click on the card opens the file in the viewer; the buttons reach only their command", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<DeliverableCard artifact={artifact} />);
    fireEvent.click(screen.getByText("report.md"));
    fireEvent.click(screen.getByTitle("用系统应用打开"));
    fireEvent.click(screen.getByTitle("在文件夹中显示"));
    fireEvent.click(screen.getByText("查看"));
    await waitFor(() => expect(logged).toHaveBeenCalledWith("reveal in folder failed", "no file manager"));
    expect(bridge.callsOf("open_artifact_window")).toEqual([
      { filePath: "/w/out/report.md" },
      { filePath: "/w/out/report.md" },
    ]);
    expect(bridge.callsOf("open_with_system")).toEqual([{ path: "/w/out/report.md" }]);
    expect(bridge.callsOf("reveal_in_folder")).toEqual([{ path: "/w/out/report.md" }]);
  });
});

describe("to-do list", () => {
  it.each([
    ["completed", "completed"],
    ["in_progress", "in_progress"],
    ["pending", "pending"],
    ["blocked_by", "pending"],
    ["cancelled", "pending"],
    ["pending_confirmation", "pending"],
    ["whatever", "pending"],
  ])("%s looks %s", (status, look) => {
    expect(todoLook(status)).toBe(look);
  });

  it("lists the to-dos in order with their look and the content as tooltip", () => {
    const { container } = render(
      <TodoList
        todos={[
          { id: "1", content: "读需求", status: "completed", depends_on: [] },
          { id: "2", content: "写代码", status: "in_progress", depends_on: [] },
          { id: "3", content: "测试", status: "blocked_by", depends_on: ["2"] },
        ]}
      />,
    );
    const rows = [...container.querySelectorAll(".q-todo")];
    expect(rows.map((r) => [r.textContent, r.getAttribute("data-look"), r.getAttribute("title")])).toEqual([
      ["读需求", "completed", "读需求"],
      ["写代码", "in_progress", "写代码"],
      ["测试", "pending", "测试"],
    ]);
  });
});
