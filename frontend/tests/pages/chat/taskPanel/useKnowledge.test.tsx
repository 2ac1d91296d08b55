import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { CardSummary } from "../../../../src/api/contract.gen";
import { useKnowledge, type KnowledgeClient } from "../../../../src/pages/chat/taskPanel/useKnowledge";
import { installBridge, type FakeBridge } from "../../../fakes/fakeBridge";
import { fakeClient, type Script } from "../../../fakes/scriptedClient";

const card = { id: "k1", title: "Router" } as CardSummary;
const bound = { bound: true, root: "/w" };

// The bridge delivers the progress events; the commands go to the fake.
let bridge: FakeBridge;
beforeEach(() => {
  bridge = installBridge();
});

function knowledge(script: Script<KnowledgeClient["knowledge"]>, workspace = bound) {
  const fake = fakeClient<KnowledgeClient>({ knowledge: script });
  const hook = renderHook(() => useKnowledge(workspace, fake.client));
  return { fake, hook };
}

describe("the knowledge tab's hook", () => {
  it.each([
    {
      name: "cards and the wiki are read, in that order",
      script: { listCards: async () => [card], readWiki: async () => "# Wiki" },
      calls: ["knowledge.listCards", "knowledge.readWiki"],
      view: { wiki: "# Wiki", cards: [card] },
    },
    {
      name: "cards that cannot be listed leave the wiki unread",
      script: { listCards: async () => Promise.reject("no index") },
      calls: ["knowledge.listCards"],
      view: { wiki: null, cards: [] },
    },
    {
      name: "an empty wiki counts as not generated",
      script: { listCards: async () => [], readWiki: async () => "" },
      calls: ["knowledge.listCards", "knowledge.readWiki"],
      view: { wiki: null, cards: [] },
    },
  ])("$name", async ({ script, calls, view }) => {
    const { fake, hook } = knowledge(script);
    await waitFor(() => expect(fake.names()).toEqual(calls));
    await waitFor(() => expect(hook.result.current.view).toEqual(view));
  });

  it("an unbound folder calls nothing", async () => {
    const { fake, hook } = knowledge({}, { bound: false, root: "" });
    await act(() => hook.result.current.generate());
    expect(fake.names()).toEqual([]);
  });

  it.each([
    {
      name: "a started generation waits for its progress",
      generate: async () => null,
      busy: true,
      message: "正在生成知识…",
    },
    {
      name: "a refused generation says why and stops waiting",
      generate: async () => Promise.reject("no model"),
      busy: false,
      message: "生成失败：no model",
    },
  ])("$name", async ({ generate, busy, message }) => {
    const { fake, hook } = knowledge({ listCards: async () => [], readWiki: async () => "", generate });
    await waitFor(() => expect(fake.names()).toHaveLength(2));
    await act(() => hook.result.current.generate());
    expect(fake.argsOf("knowledge.generate")).toEqual([[{ workspace: "/w" }]]);
    expect(hook.result.current.busy).toBe(busy);
    expect(hook.result.current.message).toBe(message);
  });

  it("the end of a run shows its message and loads again", async () => {
    const { fake, hook } = knowledge({
      listCards: async () => [card],
      readWiki: async () => "# Wiki",
      generate: async () => null,
    });
    await waitFor(() => expect(fake.names()).toHaveLength(2));
    await act(() => hook.result.current.generate());
    fake.calls.length = 0;
    act(() => bridge.emit("knowledge:progress", { message: "完成", done: true }));
    expect(hook.result.current.busy).toBe(false);
    expect(hook.result.current.message).toBe("完成");
    await waitFor(() => expect(fake.names()).toEqual(["knowledge.listCards", "knowledge.readWiki"]));
  });
});
