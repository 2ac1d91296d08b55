import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../src/api/commands";
import type { Agent } from "../../src/api/contract.gen";
import { chatStore } from "../../src/chat/chatStore";
import type { CatalogModel } from "../../src/chat/modelCatalog";
import type { StoreCore } from "../../src/chat/storeCore";
import {
  kAgentLocked,
  kAgentSwitchFailed,
  kModelSaveFailed,
  useAgentChoice,
  type AgentChoiceProps,
} from "../../src/pickers/useAgentChoice";
import { fakeClient, type Call, type Faked } from "../fakes/fakeClient";

const coder = { id: "coder", name: "代码助手", default_model: "m-coder" } as Agent;
const models = [
  { key: "m-chat", sortOrder: 1, enabled: true, category: "chat" },
  { key: "m-image", sortOrder: 2, enabled: true, category: "image" },
] as CatalogModel[];

type Script = (client: Faked<typeof api>) => void;

// The hook's own commands; the stores it updates make their own reads.
const kChoiceCommands = ["chat.setAgent", "agents.update"];

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  (chatStore as unknown as { core: StoreCore }).core.patch({ currentModel: "m-earlier" });
});

function choice(script: Script, props: Partial<AgentChoiceProps> = {}) {
  const fake = fakeClient(api);
  fake.client.chat.list.mockResolvedValue([]);
  fake.client.model.setDefault.mockResolvedValue(null);
  script(fake.client);
  const spies = { close: vi.fn(), showNotice: vi.fn(), onSelect: vi.fn() };
  const hook = renderHook(() =>
    useAgentChoice({ models, chatId: "c1", busy: false, currentId: "coder", ...spies, ...props }),
  );
  const commands = () => fake.calls().filter(([path]) => kChoiceCommands.includes(path));
  return { commands, spies, hook };
}

const none: Script = () => {};

describe("choosing an agent", () => {
  it.each<{
    name: string;
    props: Partial<AgentChoiceProps>;
    script: Script;
    calls: Call[];
    notice: string | null;
    model: string;
  }>([
    {
      name: "an empty chat gets the agent and its model",
      props: {},
      script: (c) => c.chat.setAgent.mockResolvedValue(null),
      calls: [["chat.setAgent", { id: "c1", agentId: "coder" }]],
      notice: null,
      model: "m-coder",
    },
    {
      name: "a chat with messages keeps its agent",
      props: { busy: true },
      script: none,
      calls: [],
      notice: kAgentLocked,
      model: "m-earlier",
    },
    {
      name: "no chat open: nothing to give",
      props: { chatId: null },
      script: none,
      calls: [],
      notice: null,
      model: "m-earlier",
    },
    {
      name: "a refused switch says so",
      props: {},
      script: (c) => c.chat.setAgent.mockRejectedValue("refused"),
      calls: [["chat.setAgent", { id: "c1", agentId: "coder" }]],
      notice: kAgentSwitchFailed,
      model: "m-earlier",
    },
  ])("$name", async ({ props, script, calls, notice, model }) => {
    const { commands, spies, hook } = choice(script, props);
    await act(() => hook.result.current.chooseAgent(coder));
    expect(spies.close).toHaveBeenCalledTimes(1);
    expect(commands()).toEqual(calls);
    if (notice === null) expect(spies.showNotice).not.toHaveBeenCalled();
    else expect(spies.showNotice).toHaveBeenCalledWith(notice);
    expect(chatStore.get().currentModel).toBe(model);
  });
});

describe("choosing an agent's model", () => {
  it.each<{ name: string; key: string; script: Script; calls: Call[]; model: string; notice: string | null }>(
    [
      {
        name: "a media model goes to the composer",
        key: "m-image",
        script: none,
        calls: [],
        model: "m-earlier",
        notice: null,
      },
      {
        name: "the open chat's agent takes the model at once",
        key: "m-chat",
        script: (c) => c.agents.update.mockResolvedValue(null),
        calls: [["agents.update", { id: "coder", defaultModel: "m-chat" }]],
        model: "m-chat",
        notice: null,
      },
      {
        name: "a refused save puts the earlier model back",
        key: "m-chat",
        script: (c) => c.agents.update.mockRejectedValue("refused"),
        calls: [["agents.update", { id: "coder", defaultModel: "m-chat" }]],
        model: "m-earlier",
        notice: kModelSaveFailed,
      },
    ],
  )("$name", async ({ key, script, calls, model, notice }) => {
    const { commands, spies, hook } = choice(script);
    await act(() => hook.result.current.chooseModel(coder, key));
    expect(commands()).toEqual(calls);
    expect(spies.onSelect).toHaveBeenCalledTimes(key === "m-image" ? 1 : 0);
    expect(chatStore.get().currentModel).toBe(model);
    if (notice === null) expect(spies.showNotice).not.toHaveBeenCalled();
    else expect(spies.showNotice).toHaveBeenCalledWith(notice);
  });
});
