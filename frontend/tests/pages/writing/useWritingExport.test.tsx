import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useWritingExport, type WritingHost } from "../../../src/pages/writing/useWritingExport";
import { fakeClient, type Script } from "../../fakes/scriptedClient";

describe("the writing page's export", () => {
  it.each([
    {
      name: "the file is written where the dialog answers",
      script: { saveFileDialog: async () => "/d/notes.html", writeFileContent: async () => null },
      calls: ["saveFileDialog", "writeFileContent"],
      notices: ["已导出到 /d/notes.html"],
    },
    {
      name: "a cancelled dialog writes nothing",
      script: { saveFileDialog: async () => null },
      calls: ["saveFileDialog"],
      notices: [],
    },
    {
      name: "a refused write says why",
      script: {
        saveFileDialog: async () => "/d/notes.html",
        writeFileContent: async () => Promise.reject("read-only"),
      },
      calls: ["saveFileDialog", "writeFileContent"],
      notices: ["导出失败：read-only"],
    },
  ] satisfies { name: string; script: Script<WritingHost>; calls: string[]; notices: string[] }[])(
    "$name",
    async ({ script, calls, notices }) => {
      const fake = fakeClient<WritingHost>(script);
      const notify = vi.fn();
      const hook = renderHook(() => useWritingExport(notify, fake.client));
      const editor = document.createElement("div");
      editor.textContent = "正文";
      await act(() => hook.result.current("笔记", editor));
      expect(fake.names()).toEqual(calls);
      expect(notify.mock.calls.map(([text]) => text)).toEqual(notices);
      const written = fake.argsOf("writeFileContent")[0]?.[0] as
        { path: string; content: string } | undefined;
      if (written)
        expect(written).toMatchObject({ path: "/d/notes.html", content: expect.stringContaining("正文") });
    },
  );

  it("the dialog proposes the title's file name", async () => {
    const fake = fakeClient<WritingHost>({ saveFileDialog: async () => null });
    const hook = renderHook(() => useWritingExport(vi.fn(), fake.client));
    await act(() => hook.result.current("笔记", null));
    expect(fake.argsOf("saveFileDialog")[0]?.[0]).toMatchObject({
      title: "导出 HTML",
      defaultPath: "笔记.html",
    });
  });
});
