// The settings page's hook over fake command and account clients: what it reads as the page
// opens and in which order, what it shows when those reads fail, the tab it opens on and the
// voice switches it keeps for the composer.
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../../src/api/commands";
import { chatStore } from "../../../src/chat/chatStore";
import { modelCatalog, type CatalogModel } from "../../../src/chat/modelCatalog";
import { kVoiceAutoSendKey, kVoiceEnabledKey } from "../../../src/composer/useVoiceInput";
import { kInitialUpdateState, updateState } from "../../../src/layout/updateState";
import { readItem, writeItem } from "../../../src/lib/storage";
import { useSettingsPage } from "../../../src/pages/settings/useSettingsPage";
import { serverApi } from "../../../src/session/serverApi";
import { chatRecord } from "../../chat/fixtures/chats";
import { installBridge, type FakeBridge } from "../../fakes/fakeBridge";
import { fakeClient, type FakeClient } from "../../fakes/fakeClient";

const kModel: CatalogModel = { key: "m1", sortOrder: 1, enabled: true, category: "chat", multimodal: false };

let fake: FakeClient<{ api: typeof api; serverApi: typeof serverApi }>;
let bridge: FakeBridge;

beforeEach(() => {
  updateState.set(kInitialUpdateState);
  modelCatalog.set({ models: [], loaded: false, loading: false, failed: false });
  fake = fakeClient({ api, serverApi });
  fake.client.api.chat.list.mockResolvedValue([]);
  fake.client.serverApi.listModels.mockResolvedValue([]);
  bridge = installBridge();
});

const opened = (state: unknown = null) =>
  renderHook(() => useSettingsPage(), {
    wrapper: ({ children }: { children: ReactNode }) => (
      <MemoryRouter initialEntries={[{ pathname: "/settings", state }]}>{children}</MemoryRouter>
    ),
  });

describe("useSettingsPage as the page opens", () => {
  it("reads the chats, the application's version and the models, in that order", async () => {
    fake.client.api.chat.list.mockResolvedValue([chatRecord("c1")]);
    fake.client.serverApi.listModels.mockResolvedValue([kModel]);
    bridge.answer("plugin:app|version", () => "0.2.0");
    const hook = opened();
    await waitFor(() => expect(modelCatalog.get().loaded).toBe(true));
    expect(fake.calls()).toEqual([["api.chat.list"], ["serverApi.listModels"]]);
    expect(bridge.calls.map((call) => call.cmd)).toEqual(["plugin:app|version"]);
    await waitFor(() => expect(hook.result.current.versionText).toBe("Quenlow v0.2.0"));
    expect(chatStore.get().chats.map((chat) => chat.id)).toEqual(["c1"]);
    expect(modelCatalog.get().models).toEqual([kModel]);
  });

  it("shows the name without a version and the models as failed when the reads fail", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake.client.api.chat.list.mockRejectedValue("database is locked");
    fake.client.serverApi.listModels.mockRejectedValue(new Error("offline"));
    const hook = opened();
    await waitFor(() => expect(modelCatalog.get().failed).toBe(true));
    await waitFor(() => expect(bridge.calls).toHaveLength(1));
    expect(hook.result.current.versionText).toBe("Quenlow");
    expect(modelCatalog.get()).toMatchObject({ loading: false, loaded: false, models: [] });
  });

  it("reads the version only once in the window's life", async () => {
    updateState.set({ ...kInitialUpdateState, appVersion: "0.1.9" });
    const hook = opened();
    await waitFor(() => expect(modelCatalog.get().loaded).toBe(true));
    expect(bridge.calls).toEqual([]);
    expect(hook.result.current.versionText).toBe("Quenlow v0.1.9");
  });
});

describe("useSettingsPage's tab", () => {
  it.each<[string, unknown, string]>([
    ["the tab the navigation asked for", { tab: "agents" }, "agents"],
    ["the preference tab without one", null, "preference"],
    ["the preference tab for a tab that is no text", { tab: 3 }, "preference"],
  ])("opens on %s", (_, state, tab) => {
    expect(opened(state).result.current.activeTab).toBe(tab);
  });
});

describe("useSettingsPage's voice switches", () => {
  it.each<[string, [string | null, string | null], boolean, boolean, [string, string]]>([
    ["nothing stored: voice on, no auto-send", [null, null], true, false, ["1", "0"]],
    ["both stored on", ["1", "1"], true, true, ["1", "1"]],
    ["voice stored off", ["0", "0"], false, false, ["0", "0"]],
  ])("start from %s and are stored as they change", (_, stored, voiceOn, autoSend, written) => {
    if (stored[0] !== null) writeItem(kVoiceEnabledKey, stored[0]);
    if (stored[1] !== null) writeItem(kVoiceAutoSendKey, stored[1]);
    const hook = opened();
    expect([hook.result.current.voiceOn, hook.result.current.autoSend]).toEqual([voiceOn, autoSend]);
    expect([readItem(kVoiceEnabledKey), readItem(kVoiceAutoSendKey)]).toEqual(written);
    act(() => {
      hook.result.current.setVoiceOn(!voiceOn);
      hook.result.current.setAutoSend(!autoSend);
    });
    expect([readItem(kVoiceEnabledKey), readItem(kVoiceAutoSendKey)]).toEqual(
      written.map((flag) => (flag === "1" ? "0" : "1")),
    );
  });
});
