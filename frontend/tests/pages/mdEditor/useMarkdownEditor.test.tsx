import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { MdEditorTarget } from "../../../src/api/contract.gen";
import { kMdEditorHost, useMarkdownEditor } from "../../../src/pages/mdEditor/useMarkdownEditor";
import { installBridge, type FakeBridge } from "../../fakes/fakeBridge";
import { fakeClient, type Call, type FakeClient, type Faked } from "../../fakes/fakeClient";

const kTarget: MdEditorTarget = { path: "/w/soul.md", title: "soul.md", save_kind: "file" } as MdEditorTarget;
const kLoad: Call[] = [["mdEditor.getTarget"], ["mdEditor.readContent"]];

type Host = Faked<typeof kMdEditorHost>;

// The bridge delivers the window's events; the calls go to the fake.
let bridge: FakeBridge;
let fake: FakeClient<typeof kMdEditorHost>;
beforeEach(() => {
  bridge = installBridge("md-editor");
  fake = fakeClient(kMdEditorHost);
});

async function loaded(script: (host: Host) => void = () => {}) {
  fake.client.mdEditor.getTarget.mockResolvedValue(kTarget);
  fake.client.mdEditor.readContent.mockResolvedValue("# Soul");
  fake.client.closeWindow.mockResolvedValue(null);
  fake.client.destroyWindow.mockResolvedValue(null);
  script(fake.client);
  const hook = renderHook(() => useMarkdownEditor());
  await waitFor(() => expect(hook.result.current.text).toBe("# Soul"));
  expect(fake.calls()).toEqual(kLoad);
  return { calls: () => fake.calls().slice(kLoad.length), hook };
}

describe("the Markdown editor's hook", () => {
  it.each<{ name: string; edit: boolean; calls: Call[]; confirm: string | null }>([
    { name: "a clean close closes", edit: false, calls: [["closeWindow"]], confirm: null },
    { name: "a close with unsaved text asks first", edit: true, calls: [], confirm: "close" },
  ])("$name", async ({ edit, calls: expected, confirm }) => {
    const { calls, hook } = await loaded();
    if (edit) act(() => hook.result.current.setText("# Soul, edited"));
    act(() => hook.result.current.requestClose());
    expect(calls()).toEqual(expected);
    expect(hook.result.current.confirm).toBe(confirm);
  });

  it.each<{ name: string; event: string; calls: Call[] }>([
    {
      name: "the system's close of a clean window destroys it",
      event: "window://close-requested",
      calls: [["destroyWindow"]],
    },
    {
      name: "a newly opened document loads",
      event: "md-editor:open",
      calls: kLoad,
    },
  ])("$name", async ({ event, calls: expected }) => {
    const { calls } = await loaded();
    act(() => bridge.emit(event, { path: "x.md" }));
    await waitFor(() => expect(calls()).toEqual(expected));
  });

  it.each<{ name: string; event: string; calls: Call[] }>([
    {
      name: "discarding on close destroys the window",
      event: "window://close-requested",
      calls: [["destroyWindow"]],
    },
    {
      name: "discarding for a new document loads it",
      event: "md-editor:open",
      calls: kLoad,
    },
  ])("$name", async ({ event, calls: expected }) => {
    const { calls, hook } = await loaded();
    act(() => hook.result.current.setText("changed"));
    act(() => bridge.emit(event, { path: "x.md" }));
    expect(calls()).toEqual([]);
    act(() => hook.result.current.discard());
    await waitFor(() => expect(calls()).toEqual(expected));
    expect(hook.result.current.confirm).toBeNull();
  });

  it.each([
    { name: "a save names the loaded target and clears the mark", fails: false, dirty: false, error: "" },
    {
      name: "a refused save keeps the text and says why",
      fails: true,
      dirty: true,
      error: "保存失败：disk full",
    },
  ])("$name", async ({ fails, dirty, error }) => {
    const { calls, hook } = await loaded(({ mdEditor }) => {
      if (fails) mdEditor.save.mockRejectedValue("disk full");
      else mdEditor.save.mockResolvedValue(null);
    });
    act(() => hook.result.current.setText("# Soul, edited"));
    await act(() => hook.result.current.save());
    expect(calls()).toEqual([["mdEditor.save", { content: "# Soul, edited", target: kTarget }]]);
    expect(hook.result.current.dirty).toBe(dirty);
    expect(hook.result.current.error).toBe(error);
  });

  it("a failed load says why", async () => {
    fake.client.mdEditor.getTarget.mockRejectedValue("no target");
    const hook = renderHook(() => useMarkdownEditor());
    await waitFor(() => expect(hook.result.current.error).toBe("no target"));
    expect(fake.calls()).toEqual([["mdEditor.getTarget"]]);
  });
});
