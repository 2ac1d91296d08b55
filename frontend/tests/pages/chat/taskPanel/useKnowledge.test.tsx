import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { api } from "../../../../src/api/commands";
import type { CardSummary } from "../../../../src/api/contract.gen";
import { useKnowledge } from "../../../../src/pages/chat/taskPanel/useKnowledge";
import { installBridge, type FakeBridge } from "../../../fakes/fakeBridge";
import { fakeClient, type Call, type Faked } from "../../../fakes/fakeClient";

const card = { id: "k1", title: "Router" } as CardSummary;
const bound = { bound: true, root: "/w" };
const kLoad: Call[] = [
  ["knowledge.listCards", { workspace: "/w" }],
  ["knowledge.readWiki", { workspace: "/w" }],
];

type Knowledge = Faked<typeof api>["knowledge"];

// The bridge delivers the progress events; the commands go to the fake.
let bridge: FakeBridge;
beforeEach(() => {
  bridge = installBridge();
});

function knowledge(script: (client: Knowledge) => void, workspace = bound) {
  const fake = fakeClient(api);
  script(fake.client.knowledge);
  const hook = renderHook(() => useKnowledge(workspace));
  return { fake, hook };
}

const shown = (k: Knowledge, cards: CardSummary[], wiki: string) => {
  k.listCards.mockResolvedValue(cards);
  k.readWiki.mockResolvedValue(wiki);
};

describe("the knowledge tab's hook", () => {
  it.each<{ name: string; script: (k: Knowledge) => void; calls: Call[]; view: unknown }>([
    {
      name: "cards and the wiki are read, in that order",
      script: (k) => shown(k, [card], "# Wiki"),
      calls: kLoad,
      view: { wiki: "# Wiki", cards: [card] },
    },
    {
      name: "cards that cannot be listed leave the wiki unread",
      script: (k) => k.listCards.mockRejectedValue("no index"),
      calls: kLoad.slice(0, 1),
      view: { wiki: null, cards: [] },
    },
    {
      name: "an empty wiki counts as not generated",
      script: (k) => shown(k, [], ""),
      calls: kLoad,
      view: { wiki: null, cards: [] },
    },
  ])("$name", async ({ script, calls, view }) => {
    const { fake, hook } = knowledge(script);
    await waitFor(() => expect(fake.calls()).toEqual(calls));
    await waitFor(() => expect(hook.result.current.view).toEqual(view));
  });

  it("an unbound folder calls nothing", async () => {
    const { fake, hook } = knowledge(() => {}, { bound: false, root: "" });
    await act(() => hook.result.current.generate());
    expect(fake.calls()).toEqual([]);
  });

  it.each([
    {
      name: "a started generation waits for its progress",
      fails: false,
      busy: true,
      message: "正在生成知识…",
    },
    {
      name: "a refused generation says why and stops waiting",
      fails: true,
      busy: false,
      message: "生成失败：no model",
    },
  ])("$name", async ({ fails, busy, message }) => {
    const { fake, hook } = knowledge((k) => {
      shown(k, [], "");
      if (fails) k.generate.mockRejectedValue("no model");
      else k.generate.mockResolvedValue(null);
    });
    await waitFor(() => expect(fake.calls()).toHaveLength(2));
    await act(() => hook.result.current.generate());
    expect(fake.calls()).toEqual([...kLoad, ["knowledge.generate", { workspace: "/w" }]]);
    expect(hook.result.current.busy).toBe(busy);
    expect(hook.result.current.message).toBe(message);
  });

  it("the end of a run shows its message and loads again", async () => {
    const { fake, hook } = knowledge((k) => {
      shown(k, [card], "# Wiki");
      k.generate.mockResolvedValue(null);
    });
    await waitFor(() => expect(fake.calls()).toHaveLength(2));
    await act(() => hook.result.current.generate());
    const before = fake.calls().length;
    act(() => bridge.emit("knowledge:progress", { message: "完成", done: true }));
    expect(hook.result.current.busy).toBe(false);
    expect(hook.result.current.message).toBe("完成");
    await waitFor(() => expect(fake.calls().slice(before)).toEqual(kLoad));
  });
});
