import { describe, expect, it, vi } from "vitest";
import * as appWindow from "../../src/api/appWindow";
import { currentWindowLabel, insideApp, invokeCommand, type QuenlowBridge } from "../../src/api/bridge";
import * as deepLink from "../../src/api/deepLink";
import { openFileDialog, saveFileDialog } from "../../src/api/dialogs";
import { errorText } from "../../src/api/errorText";
import { getAppVersion } from "../../src/api/appInfo";
import { openExternal, shellOpen } from "../../src/api/shellOpen";
import { installBridge } from "../fakes/fakeBridge";

describe("bridge", () => {
  it("is absent in a plain browser", () => {
    expect(insideApp()).toBe(false);
    expect(currentWindowLabel()).toBe("main");
  });

  it.each([
    ["main", "main"],
    ["artifact-viewer", "artifact-viewer"],
    ["md-editor", "md-editor"],
    ["", "main"],
  ])("window label %j reads as %j", (label, expected) => {
    installBridge(label);
    expect(insideApp()).toBe(true);
    expect(currentWindowLabel()).toBe(expected);
  });

  it("reads the label as main when the host cannot tell", () => {
    window.__QUENLOW__ = {
      invoke: () => Promise.resolve(null),
      listen: () => () => {},
      get windowLabel(): string {
        throw new Error("no window");
      },
    } as QuenlowBridge;
    expect(currentWindowLabel()).toBe("main");
  });

  it("turns a host that throws into a rejection", async () => {
    window.__QUENLOW__ = {
      invoke: () => {
        throw new Error("host broke");
      },
      listen: () => {
        throw new Error("no events");
      },
      windowLabel: "main",
    };
    await expect(invokeCommand("list_chats")).rejects.toThrow("host broke");
    await expect(deepLink.onOpenUrl(() => {})).rejects.toThrow("no events");
  });
});

describe("error text", () => {
  it.each([
    ["对话不存在", "对话不存在"],
    [new Error("网络错误"), "网络错误"],
    [{ message: "boom" }, "boom"],
    [42, "42"],
  ])("of %j is %j", (error, text) => {
    expect(errorText(error)).toBe(text);
  });
});

describe("plugin commands", () => {
  const kWindowRows: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
    ["minimize", appWindow.minimizeWindow, "plugin:window|minimize", { label: "md-editor" }],
    [
      "toggle maximize",
      appWindow.toggleMaximizeWindow,
      "plugin:window|toggle_maximize",
      { label: "md-editor" },
    ],
    ["close", appWindow.closeWindow, "plugin:window|close", { label: "md-editor" }],
    ["destroy", appWindow.destroyWindow, "plugin:window|destroy", { label: "md-editor" }],
    [
      "set title",
      () => appWindow.setWindowTitle("a.md"),
      "plugin:window|set_title",
      { label: "md-editor", value: "a.md" },
    ],
    ["start dragging", appWindow.startDragging, "plugin:window|start_dragging", { label: "md-editor" }],
    [
      "internal toggle maximize",
      appWindow.internalToggleMaximize,
      "plugin:window|internal_toggle_maximize",
      { label: "md-editor" },
    ],
    ["app version", getAppVersion, "plugin:app|version", {}],
    [
      "shell open",
      () => shellOpen("https://example.test/"),
      "plugin:shell|open",
      { path: "https://example.test/" },
    ],
    [
      "deep-link register",
      () => deepLink.register("quenlow"),
      "plugin:deep-link|register",
      { protocol: "quenlow" },
    ],
  ];

  it.each(kWindowRows)("%s", async (_name, run, cmd, args) => {
    const bridge = installBridge("md-editor").answer(cmd, () => null);
    await run();
    expect(bridge.calls).toStrictEqual([{ cmd, args }]);
  });

  it("passes frozen copies of the dialog options", async () => {
    const bridge = installBridge()
      .answer("plugin:dialog|open", () => "/picked")
      .answer("plugin:dialog|save", () => null);
    const options = { directory: true, multiple: false, title: "选择工作区目录" };
    await expect(openFileDialog(options)).resolves.toBe("/picked");
    await expect(
      saveFileDialog({
        title: "导出对话记录",
        defaultPath: "a.md",
        filters: [{ name: "Markdown", extensions: ["md"] }],
      }),
    ).resolves.toBeNull();
    const [open, save] = bridge.calls;
    expect(open!.cmd).toBe("plugin:dialog|open");
    expect(open!.args.options).toStrictEqual(options);
    expect(open!.args.options).not.toBe(options);
    expect(Object.isFrozen(open!.args.options)).toBe(true);
    expect(save!.cmd).toBe("plugin:dialog|save");
    expect(Object.isFrozen(save!.args.options)).toBe(true);
  });

  it("reads the links that started the application", async () => {
    const bridge = installBridge();
    bridge.answer("plugin:deep-link|get_current", () => ["quenlow://auth?token=t", 7]);
    await expect(deepLink.getCurrent()).resolves.toStrictEqual(["quenlow://auth?token=t"]);
    bridge.answer("plugin:deep-link|get_current", () => null);
    await expect(deepLink.getCurrent()).resolves.toBeNull();
  });

  it("hands each deep-link delivery's list to the handler", async () => {
    const bridge = installBridge();
    const seen: string[][] = [];
    const stop = await deepLink.onOpenUrl((urls) => seen.push(urls));
    bridge.emit("deep-link://new-url", ["quenlow://auth?token=a"]);
    bridge.emit("deep-link://new-url", "not a list");
    stop();
    bridge.emit("deep-link://new-url", ["quenlow://auth?token=b"]);
    expect(seen).toStrictEqual([["quenlow://auth?token=a"]]);
  });

  it("opens external links in a new tab outside the application", async () => {
    const opened: string[] = [];
    const tab = { opener: window } as unknown as Window;
    const open = vi.spyOn(window, "open").mockImplementation((url, target) => {
      opened.push(`${String(url)} ${String(target)}`);
      return tab;
    });
    await openExternal("http://example.test/login.html");
    expect(opened).toStrictEqual(["http://example.test/login.html _blank"]);
    expect(tab.opener).toBeNull();
    open.mockImplementation(() => null);
    await expect(openExternal("http://example.test/")).rejects.toThrow();
  });
});
