import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { kWritingHost, useWritingExport } from "../../../src/pages/writing/useWritingExport";
import { fakeClient, type FakeClient, type Faked } from "../../fakes/fakeClient";

type Script = (host: Faked<typeof kWritingHost>) => void;

let fake: FakeClient<typeof kWritingHost>;
beforeEach(() => {
  fake = fakeClient(kWritingHost);
});

describe("the writing page's export", () => {
  it.each<{ name: string; script: Script; calls: string[]; notices: string[] }>([
    {
      name: "the file is written where the dialog answers",
      script: (host) => {
        host.saveFileDialog.mockResolvedValue("/d/notes.html");
        host.writeFileContent.mockResolvedValue(null);
      },
      calls: ["saveFileDialog", "writeFileContent"],
      notices: ["已导出到 /d/notes.html"],
    },
    {
      name: "a cancelled dialog writes nothing",
      script: (host) => host.saveFileDialog.mockResolvedValue(null),
      calls: ["saveFileDialog"],
      notices: [],
    },
    {
      name: "a refused write says why",
      script: (host) => {
        host.saveFileDialog.mockResolvedValue("/d/notes.html");
        host.writeFileContent.mockRejectedValue("read-only");
      },
      calls: ["saveFileDialog", "writeFileContent"],
      notices: ["导出失败：read-only"],
    },
  ])("$name", async ({ script, calls, notices }) => {
    script(fake.client);
    const notify = vi.fn();
    const hook = renderHook(() => useWritingExport(notify));
    const editor = document.createElement("div");
    editor.textContent = "正文";
    await act(() => hook.result.current("笔记", editor));
    expect(fake.calls().map(([path]) => path)).toEqual(calls);
    expect(notify.mock.calls.map(([text]) => text)).toEqual(notices);
    const written = fake.client.writeFileContent.mock.calls[0]?.[0];
    if (written)
      expect(written).toMatchObject({ path: "/d/notes.html", content: expect.stringContaining("正文") });
  });

  it("the dialog proposes the title's file name", async () => {
    fake.client.saveFileDialog.mockResolvedValue(null);
    const hook = renderHook(() => useWritingExport(vi.fn()));
    await act(() => hook.result.current("笔记", null));
    expect(fake.client.saveFileDialog.mock.calls[0]?.[0]).toMatchObject({
      title: "导出 HTML",
      defaultPath: "笔记.html",
    });
  });
});
