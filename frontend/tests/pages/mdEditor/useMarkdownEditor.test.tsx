import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { MdEditorTarget } from "../../../src/api/contract.gen";
import { useMarkdownEditor, type MdEditorHost } from "../../../src/pages/mdEditor/useMarkdownEditor";
import { installBridge, type FakeBridge } from "../../fakes/fakeBridge";
import { fakeClient, type Script } from "../../fakes/scriptedClient";

const kTarget: MdEditorTarget = { path: "/w/soul.md", title: "soul.md", save_kind: "file" } as MdEditorTarget;

const kLoads: Script<MdEditorHost> = {
  mdEditor: { getTarget: async () => kTarget, readContent: async () => "# Soul" },
  closeWindow: async () => null,
  destroyWindow: async () => null,
};

// The bridge delivers the window's events; the calls go to the fake.
let bridge: FakeBridge;
beforeEach(() => {
  bridge = installBridge("md-editor");
});

async function loaded(script: Script<MdEditorHost> = {}) {
  const fake = fakeClient<MdEditorHost>({
    ...kLoads,
    ...script,
    mdEditor: { ...kLoads.mdEditor, ...script.mdEditor },
  });
  const hook = renderHook(() => useMarkdownEditor(fake.client));
  await waitFor(() => expect(hook.result.current.text).toBe("# Soul"));
  expect(fake.names()).toEqual(["mdEditor.getTarget", "mdEditor.readContent"]);
  fake.calls.length = 0;
  return { fake, hook };
}

describe("the Markdown editor's hook", () => {
  it.each([
    { name: "a clean close closes", edit: false, calls: ["closeWindow"], confirm: null },
    { name: "a close with unsaved text asks first", edit: true, calls: [], confirm: "close" },
  ])("$name", async ({ edit, calls, confirm }) => {
    const { fake, hook } = await loaded();
    if (edit) act(() => hook.result.current.setText("# Soul, edited"));
    act(() => hook.result.current.requestClose());
    expect(fake.names()).toEqual(calls);
    expect(hook.result.current.confirm).toBe(confirm);
  });

  it.each([
    {
      name: "the system's close of a clean window destroys it",
      event: "window://close-requested",
      calls: ["destroyWindow"],
    },
    {
      name: "a newly opened document loads",
      event: "md-editor:open",
      calls: ["mdEditor.getTarget", "mdEditor.readContent"],
    },
  ])("$name", async ({ event, calls }) => {
    const { fake } = await loaded();
    act(() => bridge.emit(event, { path: "x.md" }));
    await waitFor(() => expect(fake.names()).toEqual(calls));
  });

  it.each([
    {
      name: "discarding on close destroys the window",
      event: "window://close-requested",
      calls: ["destroyWindow"],
    },
    {
      name: "discarding for a new document loads it",
      event: "md-editor:open",
      calls: ["mdEditor.getTarget", "mdEditor.readContent"],
    },
  ])("$name", async ({ event, calls }) => {
    const { fake, hook } = await loaded();
    act(() => hook.result.current.setText("changed"));
    act(() => bridge.emit(event, { path: "x.md" }));
    expect(fake.names()).toEqual([]);
    act(() => hook.result.current.discard());
    await waitFor(() => expect(fake.names()).toEqual(calls));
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
    const save = fails
      ? async () => {
          throw "disk full";
        }
      : async () => null;
    const { fake, hook } = await loaded({ mdEditor: { save } });
    act(() => hook.result.current.setText("# Soul, edited"));
    await act(() => hook.result.current.save());
    expect(fake.argsOf("mdEditor.save")).toEqual([[{ content: "# Soul, edited", target: kTarget }]]);
    expect(hook.result.current.dirty).toBe(dirty);
    expect(hook.result.current.error).toBe(error);
  });

  it("a failed load says why", async () => {
    const fake = fakeClient<MdEditorHost>({
      mdEditor: { getTarget: async () => Promise.reject("no target") },
    });
    const hook = renderHook(() => useMarkdownEditor(fake.client));
    await waitFor(() => expect(hook.result.current.error).toBe("no target"));
    expect(fake.names()).toEqual(["mdEditor.getTarget"]);
  });
});
