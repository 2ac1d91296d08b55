// The working-folder card: where it opens, what it shows for the stored folder, and what choosing,
// replacing and clearing a folder store, tell the back end and the open chat.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { chatStore } from "../../src/chat/chatStore";
import type { StoreCore } from "../../src/chat/storeCore";
import { kWorkspaceKey } from "../../src/chat/newChat";
import { kEmptyLine, kMissingLine, WorkspaceCard } from "../../src/layout/WorkspaceCard";
import {
  cardPosition,
  kOpenWorkspaceCardEvent,
  kRecentWorkspacesKey,
  kWorkspaceChangedEvent,
  readRecentFolders,
  withRecent,
} from "../../src/layout/workspaceFolders";
import { chatRecord } from "../chat/fixtures/chats";
import { installBridge, type FakeBridge } from "../fakes/fakeBridge";

let bridge: FakeBridge;
let status: { exists: boolean; empty: boolean };
let changes: unknown[];
const core = () => (chatStore as unknown as { core: StoreCore }).core;

function open(
  rect: object | null = { left: 100, top: 500, right: 300, bottom: 530, width: 200, height: 30 },
) {
  act(() => {
    window.dispatchEvent(new CustomEvent(kOpenWorkspaceCardEvent, { detail: rect }));
  });
}

const card = () => screen.queryByRole("dialog", { name: "工作区" });
const recentEntry = (path: string) => document.querySelector<HTMLElement>(`button[title="${path}"]`);

beforeEach(() => {
  core().reset();
  status = { exists: true, empty: false };
  changes = [];
  bridge = installBridge()
    .answer("workspace_status", () => status)
    .answer("set_setting", () => null)
    .answer("bind_workspace", () => null)
    .answer("set_chat_work_dir", () => null)
    .answer("plugin:dialog|open", () => "/home/u/picked");
  const onChanged = (event: Event) => changes.push((event as CustomEvent<unknown>).detail);
  window.addEventListener(kWorkspaceChangedEvent, onChanged);
  return () => window.removeEventListener(kWorkspaceChangedEvent, onChanged);
});

describe("the recent list and the position", () => {
  it("a chosen folder moves to the front once; an eleventh drops the oldest", () => {
    const ten = Array.from({ length: 10 }, (_, i) => `/f${i}`);
    expect(withRecent(ten, "/f4")).toEqual([
      "/f4",
      "/f0",
      "/f1",
      "/f2",
      "/f3",
      "/f5",
      "/f6",
      "/f7",
      "/f8",
      "/f9",
    ]);
    const eleven = withRecent(ten, "/new");
    expect(eleven).toHaveLength(10);
    expect(eleven[0]).toBe("/new");
    expect(eleven).not.toContain("/f9");
  });

  it.each([
    [
      "near the right edge of a 1000 px window",
      { left: 900, bottom: 40 },
      1000,
      800,
      0,
      { left: 672, top: 48 },
    ],
    ["near the left edge", { left: 2, bottom: 100 }, 1000, 800, 0, { left: 8, top: 108 }],
    ["with room below", { left: 300, top: 570, bottom: 600 }, 1400, 900, 200, { left: 300, top: 608 }],
    [
      "at the window's foot it opens above",
      { left: 300, top: 700, bottom: 730 },
      1400,
      800,
      200,
      { left: 300, top: 492 },
    ],
    [
      "too tall for either side: at the window's top",
      { left: 300, top: 100, bottom: 130 },
      1400,
      300,
      250,
      { left: 300, top: 8 },
    ],
  ])("%s", (_case, rect, width, height, cardHeight, expected) => {
    expect(cardPosition(rect, width, height, cardHeight)).toEqual(expected);
  });

  it("an unreadable stored list reads as empty", () => {
    localStorage.setItem(kRecentWorkspacesKey, "{oops");
    expect(readRecentFolders()).toEqual([]);
    localStorage.setItem(kRecentWorkspacesKey, JSON.stringify(["/a", 3, "/b"]));
    expect(readRecentFolders()).toEqual(["/a", "/b"]);
  });
});

describe("the card", () => {
  it("opens under the rectangle it was given; an event without one is ignored", () => {
    render(<WorkspaceCard />);
    open(null);
    expect(card()).toBeNull();
    open();
    expect(card()!.style.left).toBe("100px");
    expect(card()!.style.top).toBe("538px");
  });

  it("without a folder it offers 选择文件夹 and no clearing", () => {
    render(<WorkspaceCard />);
    open();
    expect(screen.getByText("还没有工作区")).toBeTruthy();
    expect(screen.getByText("选择一个目录作为 AI Agent 的工作空间")).toBeTruthy();
    expect(screen.getByRole("button", { name: "选择文件夹" })).toBeTruthy();
    expect(screen.queryByText("清除工作文件夹")).toBeNull();
    expect(bridge.callsOf("workspace_status")).toHaveLength(0);
  });

  it.each([
    ["deleted", { exists: false, empty: false }, kMissingLine],
    ["empty", { exists: true, empty: true }, kEmptyLine],
  ])("a %s folder shows its line the next time the card opens", async (_case, answer, line) => {
    localStorage.setItem(kWorkspaceKey, "/work/proj");
    status = answer;
    render(<WorkspaceCard />);
    open();
    expect(await screen.findByText(line)).toBeTruthy();
    expect(bridge.callsOf("workspace_status")).toEqual([{ path: "/work/proj" }]);
    expect(screen.getByRole("button", { name: "替换文件夹" })).toBeTruthy();
  });

  it("lists the six latest of the stored folders and marks the current one", () => {
    const stored = Array.from({ length: 8 }, (_, i) => `/f${i}`);
    localStorage.setItem(kRecentWorkspacesKey, JSON.stringify(stored));
    localStorage.setItem(kWorkspaceKey, "/f2");
    render(<WorkspaceCard />);
    open();
    expect(screen.getByText("最近文件夹")).toBeTruthy();
    for (const path of stored.slice(0, 6)) expect(recentEntry(path)).not.toBeNull();
    expect(recentEntry("/f6")).toBeNull();
    expect(recentEntry("/f2")!.textContent).toContain("当前");
    expect(recentEntry("/f1")!.textContent).not.toContain("当前");
  });

  it("a click on the layer or Escape closes it", () => {
    const { container } = render(<WorkspaceCard />);
    open();
    fireEvent.click(container.querySelector(".q-menu-layer")!);
    expect(card()).toBeNull();
    open();
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(card()).toBeNull();
  });
});

describe("choosing and clearing", () => {
  it("a folder from the dialog is stored, saved, bound, given to the open chat and announced", async () => {
    core().patch({ chats: [chatRecord("c1")] });
    core().showChat("c1", {});
    localStorage.setItem(kRecentWorkspacesKey, JSON.stringify(["/old"]));
    render(<WorkspaceCard />);
    open();
    fireEvent.click(screen.getByRole("button", { name: "选择文件夹" }));
    await waitFor(() => expect(changes).toEqual(["/home/u/picked"]));
    expect(bridge.callsOf("plugin:dialog|open")).toEqual([
      { options: { directory: true, multiple: false, title: "选择工作区目录" } },
    ]);
    expect(localStorage.getItem(kWorkspaceKey)).toBe("/home/u/picked");
    expect(readRecentFolders()).toEqual(["/home/u/picked", "/old"]);
    expect(bridge.callsOf("set_setting")).toEqual([{ key: "workspace_dir", value: "/home/u/picked" }]);
    expect(bridge.callsOf("bind_workspace")).toEqual([{ workspace: "/home/u/picked" }]);
    expect(bridge.callsOf("set_chat_work_dir")).toEqual([{ id: "c1", dir: "/home/u/picked" }]);
    expect(chatStore.get().chats[0]!.work_dir).toBe("/home/u/picked");
    expect(card()).toBeNull();
  });

  it("a recent folder with no chat open changes no chat but is still stored and bound", async () => {
    localStorage.setItem(kRecentWorkspacesKey, JSON.stringify(["/a", "/b"]));
    render(<WorkspaceCard />);
    open();
    fireEvent.click(recentEntry("/b")!);
    await waitFor(() => expect(changes).toEqual(["/b"]));
    expect(readRecentFolders()).toEqual(["/b", "/a"]);
    expect(bridge.callsOf("bind_workspace")).toEqual([{ workspace: "/b" }]);
    expect(bridge.callsOf("set_chat_work_dir")).toEqual([]);
  });

  it("a cancelled dialog changes nothing; a failing one is logged", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.answer("plugin:dialog|open", () => null);
    render(<WorkspaceCard />);
    open();
    fireEvent.click(screen.getByRole("button", { name: "选择文件夹" }));
    await waitFor(() => expect(bridge.callsOf("plugin:dialog|open")).toHaveLength(1));
    await act(async () => {});
    expect(card()).not.toBeNull();
    bridge.answer("plugin:dialog|open", () => {
      throw "no dialog";
    });
    fireEvent.click(screen.getByRole("button", { name: "选择文件夹" }));
    await waitFor(() => expect(logged).toHaveBeenCalledWith("Failed to pick workspace dir:", "no dialog"));
    expect(changes).toEqual([]);
    expect(bridge.callsOf("set_setting")).toEqual([]);
  });

  it("when saving the setting fails the folder is still chosen in the page but not bound", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.answer("set_setting", () => {
      throw "disk full";
    });
    render(<WorkspaceCard />);
    open();
    fireEvent.click(screen.getByRole("button", { name: "选择文件夹" }));
    await waitFor(() => expect(changes).toEqual(["/home/u/picked"]));
    expect(logged).toHaveBeenCalledWith("Failed to persist workspace_dir:", "disk full");
    expect(localStorage.getItem(kWorkspaceKey)).toBe("/home/u/picked");
    expect(bridge.callsOf("bind_workspace")).toEqual([]);
  });

  it("clearing with a chat open empties that chat's folder, announces null and keeps the recent list", async () => {
    core().patch({ chats: [chatRecord("c1", { work_dir: "/work/proj" })] });
    core().showChat("c1", {});
    localStorage.setItem(kWorkspaceKey, "/work/proj");
    localStorage.setItem(kRecentWorkspacesKey, JSON.stringify(["/work/proj"]));
    render(<WorkspaceCard />);
    open();
    fireEvent.click(screen.getByText("清除工作文件夹"));
    await waitFor(() => expect(changes).toEqual([null]));
    expect(localStorage.getItem(kWorkspaceKey)).toBeNull();
    expect(bridge.callsOf("set_setting")).toEqual([{ key: "workspace_dir", value: "" }]);
    expect(bridge.callsOf("set_chat_work_dir")).toEqual([{ id: "c1", dir: "" }]);
    expect(chatStore.get().chats[0]!.work_dir).toBe("");
    expect(readRecentFolders()).toEqual(["/work/proj"]);
    expect(card()).toBeNull();
  });
});
