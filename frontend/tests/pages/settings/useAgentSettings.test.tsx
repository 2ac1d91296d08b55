import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { api } from "../../../src/api/commands";
import type { Agent } from "../../../src/api/contract.gen";
import { modelCatalog } from "../../../src/chat/modelCatalog";
import { useAgentSettings } from "../../../src/pages/settings/agents/useAgentSettings";
import { fakeClient, type Call, type Faked } from "../../fakes/fakeClient";

const agent = (id: string, is_builtin = false) => ({ id, name: id, is_builtin }) as Agent;

type Agents = Faked<typeof api>["agents"];

beforeEach(() => modelCatalog.set({ ...modelCatalog.get(), loaded: true }));

async function shown(script: (agents: Agents) => void) {
  const fake = fakeClient(api);
  fake.client.agents.list.mockResolvedValue([agent("a"), agent("q", true)]);
  script(fake.client.agents);
  const hook = renderHook(() => useAgentSettings());
  await waitFor(() => expect(hook.result.current.agents).toHaveLength(2));
  expect(fake.calls()).toEqual([["agents.list"]]);
  return { calls: () => fake.calls().slice(1), hook };
}

describe("the agents tab's hook", () => {
  it("a list that cannot be loaded says so", async () => {
    const fake = fakeClient(api);
    fake.client.agents.list.mockRejectedValue("busy");
    const hook = renderHook(() => useAgentSettings());
    await waitFor(() => expect(hook.result.current.notice).toBe("智能体列表加载失败"));
    expect(fake.calls()).toEqual([["agents.list"]]);
  });

  it.each([
    {
      name: "a created agent answers its id",
      script: (agents: Agents) => agents.create.mockResolvedValue(agent("n")),
      id: "n",
      notice: null,
    },
    {
      name: "a refused creation answers none and says why",
      script: (agents: Agents) => agents.create.mockRejectedValue("busy"),
      id: null,
      notice: "创建失败：busy",
    },
  ])("$name", async ({ script, id, notice }) => {
    const { calls, hook } = await shown(script);
    let answered: string | null = "";
    await act(async () => {
      answered = await hook.result.current.createAgent("n");
    });
    expect(answered).toBe(id);
    expect(calls()).toEqual([["agents.create", { name: "n" }]]);
    expect(hook.result.current.notice).toBe(notice);
  });

  it.each<{
    name: string;
    target: Agent;
    script: (agents: Agents) => void;
    calls: Call[];
    notice: string | null;
  }>([
    {
      name: "a confirmed delete lists again",
      target: agent("a"),
      script: (agents) => agents.delete.mockResolvedValue(null),
      calls: [["agents.delete", { id: "a" }], ["agents.list"]],
      notice: null,
    },
    {
      name: "the built-in agent is never deleted",
      target: agent("q", true),
      script: () => {},
      calls: [],
      notice: null,
    },
    {
      name: "a refused delete says why",
      target: agent("a"),
      script: (agents) => agents.delete.mockRejectedValue("busy"),
      calls: [["agents.delete", { id: "a" }]],
      notice: "删除失败：busy",
    },
  ])("$name", async ({ target, script, calls: expected, notice }) => {
    const { calls, hook } = await shown(script);
    act(() => hook.result.current.setPendingDelete(target));
    await act(() => hook.result.current.confirmDelete());
    expect(calls()).toEqual(expected);
    expect(hook.result.current.pendingDelete).toBeNull();
    expect(hook.result.current.notice).toBe(notice);
  });
});
