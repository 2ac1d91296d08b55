import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Agent } from "../../src/api/contract.gen";
import { chatStore } from "../../src/chat/chatStore";
import type { CatalogModel } from "../../src/chat/modelCatalog";
import type { StoreCore } from "../../src/chat/storeCore";
import {
  kAgentLocked,
  kAgentSwitchFailed,
  kModelSaveFailed,
  useAgentChoice,
  type AgentChoiceClient,
  type AgentChoiceProps,
} from "../../src/pickers/useAgentChoice";
import { installBridge } from "../fakes/fakeBridge";
import { fakeClient, type Script } from "../fakes/scriptedClient";

const coder = { id: "coder", name: "代码助手", default_model: "m-coder" } as Agent;
const models = [
  { key: "m-chat", sortOrder: 1, enabled: true, category: "chat" },
  { key: "m-image", sortOrder: 2, enabled: true, category: "image" },
] as CatalogModel[];

const refused = async () => {
  throw "refused";
};

beforeEach(() => {
  installBridge()
    .answer("list_chats", () => [])
    .answer("set_default_model", () => null);
  vi.spyOn(console, "error").mockImplementation(() => {});
  (chatStore as unknown as { core: StoreCore }).core.patch({ currentModel: "m-earlier" });
});

function choice(script: Script<AgentChoiceClient>, props: Partial<AgentChoiceProps> = {}) {
  const fake = fakeClient<AgentChoiceClient>(script);
  const spies = { close: vi.fn(), showNotice: vi.fn(), onSelect: vi.fn() };
  const hook = renderHook(() =>
    useAgentChoice(
      { models, chatId: "c1", busy: false, currentId: "coder", ...spies, ...props },
      fake.client,
    ),
  );
  return { fake, spies, hook };
}

describe("choosing an agent", () => {
  it.each([
    {
      name: "an empty chat gets the agent and its model",
      props: {},
      script: { chat: { setAgent: async () => null } },
      calls: ["chat.setAgent"],
      notice: null,
      model: "m-coder",
    },
    {
      name: "a chat with messages keeps its agent",
      props: { busy: true },
      script: {},
      calls: [],
      notice: kAgentLocked,
      model: "m-earlier",
    },
    {
      name: "no chat open: nothing to give",
      props: { chatId: null },
      script: {},
      calls: [],
      notice: null,
      model: "m-earlier",
    },
    {
      name: "a refused switch says so",
      props: {},
      script: { chat: { setAgent: refused } },
      calls: ["chat.setAgent"],
      notice: kAgentSwitchFailed,
      model: "m-earlier",
    },
  ])("$name", async ({ props, script, calls, notice, model }) => {
    const { fake, spies, hook } = choice(script, props);
    await act(() => hook.result.current.chooseAgent(coder));
    expect(spies.close).toHaveBeenCalledTimes(1);
    expect(fake.names()).toEqual(calls);
    if (notice === null) expect(spies.showNotice).not.toHaveBeenCalled();
    else expect(spies.showNotice).toHaveBeenCalledWith(notice);
    expect(chatStore.get().currentModel).toBe(model);
  });
});

describe("choosing an agent's model", () => {
  it.each([
    {
      name: "a media model goes to the composer",
      key: "m-image",
      script: {},
      calls: [],
      model: "m-earlier",
      notice: null,
    },
    {
      name: "the open chat's agent takes the model at once",
      key: "m-chat",
      script: { agents: { update: async () => null } },
      calls: ["agents.update"],
      model: "m-chat",
      notice: null,
    },
    {
      name: "a refused save puts the earlier model back",
      key: "m-chat",
      script: { agents: { update: refused } },
      calls: ["agents.update"],
      model: "m-earlier",
      notice: kModelSaveFailed,
    },
  ])("$name", async ({ key, script, calls, model, notice }) => {
    const { fake, spies, hook } = choice(script);
    await act(() => hook.result.current.chooseModel(coder, key));
    expect(fake.names()).toEqual(calls);
    expect(spies.onSelect).toHaveBeenCalledTimes(key === "m-image" ? 1 : 0);
    expect(chatStore.get().currentModel).toBe(model);
    if (notice === null) expect(spies.showNotice).not.toHaveBeenCalled();
    else expect(spies.showNotice).toHaveBeenCalledWith(notice);
  });
});
