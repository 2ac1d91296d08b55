import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { Agent } from "../../../src/api/contract.gen";
import { modelCatalog } from "../../../src/chat/modelCatalog";
import { useAgentSettings, type AgentsClient } from "../../../src/pages/settings/agents/useAgentSettings";
import { fakeClient, type Script } from "../../fakes/scriptedClient";

const agent = (id: string, is_builtin = false) => ({ id, name: id, is_builtin }) as Agent;

beforeEach(() => modelCatalog.set({ ...modelCatalog.get(), loaded: true }));

async function shown(script: Script<AgentsClient["agents"]>) {
  const fake = fakeClient<AgentsClient>({
    agents: { list: async () => [agent("a"), agent("q", true)], ...script },
  });
  const hook = renderHook(() => useAgentSettings(fake.client));
  await waitFor(() => expect(hook.result.current.agents).toHaveLength(2));
  fake.calls.length = 0;
  return { fake, hook };
}

const refused = async () => {
  throw "busy";
};

describe("the agents tab's hook", () => {
  it("a list that cannot be loaded says so", async () => {
    const fake = fakeClient<AgentsClient>({ agents: { list: refused } });
    const hook = renderHook(() => useAgentSettings(fake.client));
    await waitFor(() => expect(hook.result.current.notice).toBe("智能体列表加载失败"));
  });

  it.each([
    {
      name: "a created agent answers its id",
      script: { create: async () => agent("n") },
      id: "n",
      notice: null,
    },
    {
      name: "a refused creation answers none and says why",
      script: { create: refused },
      id: null,
      notice: "创建失败：busy",
    },
  ])("$name", async ({ script, id, notice }) => {
    const { fake, hook } = await shown(script);
    let answered: string | null = "";
    await act(async () => {
      answered = await hook.result.current.createAgent("n");
    });
    expect(answered).toBe(id);
    expect(fake.argsOf("agents.create")).toEqual([[{ name: "n" }]]);
    expect(hook.result.current.notice).toBe(notice);
  });

  it.each([
    {
      name: "a confirmed delete lists again",
      target: agent("a"),
      script: { delete: async () => null },
      calls: ["agents.delete", "agents.list"],
      notice: null,
    },
    {
      name: "the built-in agent is never deleted",
      target: agent("q", true),
      script: {},
      calls: [],
      notice: null,
    },
    {
      name: "a refused delete says why",
      target: agent("a"),
      script: { delete: refused },
      calls: ["agents.delete"],
      notice: "删除失败：busy",
    },
  ])("$name", async ({ target, script, calls, notice }) => {
    const { fake, hook } = await shown(script);
    act(() => hook.result.current.setPendingDelete(target));
    await act(() => hook.result.current.confirmDelete());
    expect(fake.names()).toEqual(calls);
    expect(hook.result.current.pendingDelete).toBeNull();
    expect(hook.result.current.notice).toBe(notice);
  });
});
