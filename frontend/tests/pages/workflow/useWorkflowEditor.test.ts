// The workflow page's hook over a fake workflow service client: what loading, save, run, delete
// and the AI blueprint call and in which order, what they show, and what they do with the draft.
import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { useWorkflowEditor } from "../../../src/pages/workflow/useWorkflowEditor";
import { workflowApi } from "../../../src/workflow/workflowApi";
import { fakeClient, type Call, type FakeClient } from "../../fakes/fakeClient";

const kDaily = {
  id: "w1",
  name: "日报",
  description: "每天",
  status: "ready",
  nodesJson: "[]",
  edgesJson: "[]",
};
const kWeekly = { id: 8, name: "周报", description: "", status: "ready", nodesJson: "[]", edgesJson: "[]" };

let fake: FakeClient<typeof workflowApi>;

beforeEach(() => {
  fake = fakeClient(workflowApi);
  fake.client.list.mockResolvedValue([kDaily]);
});

// The hook after its first list, with the daily workflow open when `open`.
async function mounted(open = true) {
  const hook = renderHook(() => useWorkflowEditor());
  await waitFor(() => expect(fake.calls()).toEqual([["list"]]));
  await waitFor(() => expect(hook.result.current.workflows).toHaveLength(1));
  if (open) act(() => hook.result.current.open(hook.result.current.workflows[0]!));
  return hook;
}

describe("useWorkflowEditor loads the list", () => {
  it.each<[string, () => void, number, string | null]>([
    ["a list", () => {}, 1, null],
    [
      "an answer that is not a list",
      () => fake.client.list.mockResolvedValue({ error: "x" }),
      0,
      "加载工作流失败",
    ],
    [
      "a failed call",
      () => fake.client.list.mockRejectedValue(new TypeError("fetch failed")),
      0,
      "加载工作流失败",
    ],
  ])("from %s", async (_, script, count, notice) => {
    script();
    const hook = renderHook(() => useWorkflowEditor());
    await waitFor(() => expect(fake.calls()).toEqual([["list"]]));
    await waitFor(() => expect(hook.result.current.notice).toBe(notice));
    expect(hook.result.current.workflows).toHaveLength(count);
  });
});

describe("useWorkflowEditor saves", () => {
  it.each<[string, boolean, unknown, Call, string | null]>([
    [
      "a new draft, taking the id the service answers",
      false,
      { id: 8 },
      ["save", { name: "未命名工作流", description: "", nodes: [], edges: [] }],
      "8",
    ],
    [
      "an open workflow under its id",
      true,
      {},
      ["save", { id: "w1", name: "日报", description: "每天", nodes: [], edges: [] }],
      "w1",
    ],
  ])("%s, then reads the list again", async (_, open, answer, call, id) => {
    const hook = await mounted(open);
    if (!open) act(() => hook.result.current.startNew());
    fake.client.save.mockResolvedValue(answer);
    fake.client.list.mockResolvedValue([kDaily, kWeekly]);
    await act(() => hook.result.current.save());
    expect(fake.calls()).toEqual([["list"], call, ["list"]]);
    expect(hook.result.current.draft.id).toBe(id);
    expect(hook.result.current.notice).toBe("工作流已保存");
    expect(hook.result.current.busy).toBe(false);
  });

  it.each<[unknown, string]>([
    [new Error("名称重复"), "名称重复"],
    [new TypeError("Failed to fetch"), "保存失败"],
  ])("shows a refusal (%s) and reads nothing again", async (error, notice) => {
    const hook = await mounted();
    fake.client.save.mockRejectedValue(error);
    await act(() => hook.result.current.save());
    expect(fake.calls().map(([path]) => path)).toEqual(["list", "save"]);
    expect(hook.result.current.notice).toBe(notice);
    expect(hook.result.current.draft.id).toBe("w1");
  });
});

describe("useWorkflowEditor runs", () => {
  it.each<[string, boolean, () => void, Call[], string, string]>([
    ["nothing before the draft is saved", false, () => {}, [], "idle", "请先保存工作流"],
    [
      "the open workflow, then shows the status of the list read again",
      true,
      () => {
        fake.client.run.mockResolvedValue({});
        fake.client.list.mockResolvedValue([{ ...kDaily, status: "completed" }]);
      },
      [["run", "w1"], ["list"]],
      "completed",
      "工作流运行完成",
    ],
    [
      "the open workflow, marking it failed when the service refuses",
      true,
      () => fake.client.run.mockRejectedValue(new Error("")),
      [["run", "w1"]],
      "failed",
      "运行失败",
    ],
  ])("%s", async (_, open, script, calls, status, notice) => {
    const hook = await mounted(open);
    script();
    await act(() => hook.result.current.run());
    expect(fake.calls()).toEqual([["list"], ...calls]);
    expect(hook.result.current.draft.status).toBe(status);
    expect(hook.result.current.notice).toBe(notice);
  });
});

describe("useWorkflowEditor deletes", () => {
  it.each<[string, boolean, () => void, Call[], string | null, string | null]>([
    ["nothing while the draft is unsaved", false, () => {}, [], null, null],
    [
      "the open workflow, then starts a new draft and reads the list again",
      true,
      () => fake.client.remove.mockResolvedValue({}),
      [["remove", "w1"], ["list"]],
      null,
      "已删除",
    ],
    [
      "nothing more when the service refuses: the workflow stays open",
      true,
      () => fake.client.remove.mockRejectedValue(new Error("busy")),
      [["remove", "w1"]],
      "w1",
      null,
    ],
  ])("%s", async (_, open, script, calls, id, notice) => {
    const hook = await mounted(open);
    script();
    await act(() => hook.result.current.remove());
    expect(fake.calls()).toEqual([["list"], ...calls]);
    expect(hook.result.current.draft.id).toBe(id);
    expect(hook.result.current.notice).toBe(notice);
  });
});

describe("useWorkflowEditor generates a blueprint", () => {
  const prompted = async (prompt: string) => {
    const hook = await mounted(false);
    act(() => hook.result.current.setPrompt(prompt));
    return hook;
  };

  it("from nothing when the prompt is blank", async () => {
    const hook = await prompted("   ");
    await act(() => hook.result.current.generate());
    expect(fake.calls()).toEqual([["list"]]);
  });

  it("from the trimmed prompt, opening the workflow the service names and clearing the prompt", async () => {
    const hook = await prompted("  每周汇总  ");
    fake.client.generate.mockResolvedValue({ id: 8 });
    fake.client.list.mockResolvedValue([kDaily, kWeekly]);
    await act(() => hook.result.current.generate());
    expect(fake.calls()).toEqual([["list"], ["generate", "每周汇总"], ["list"]]);
    expect(hook.result.current.draft).toMatchObject({ id: "8", name: "周报" });
    expect(hook.result.current.prompt).toBe("");
    expect(hook.result.current.notice).toBe("AI 已生成工作流蓝图，可拖拽调整");
  });

  it("keeping the prompt and showing the refusal when the service fails", async () => {
    const hook = await prompted("每周汇总");
    fake.client.generate.mockRejectedValue(new Error("额度不足"));
    await act(() => hook.result.current.generate());
    expect(fake.calls()).toEqual([["list"], ["generate", "每周汇总"]]);
    expect(hook.result.current.prompt).toBe("每周汇总");
    expect(hook.result.current.notice).toBe("额度不足");
    expect(hook.result.current.draft.id).toBeNull();
  });
});
