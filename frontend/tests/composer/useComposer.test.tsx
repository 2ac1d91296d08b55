// The composer's hook over fake command and company clients: what it reads on mount, what one
// send does in each mode and state (hands the text to the page, founds a company, or nothing),
// what it shows when founding fails, and the team switch refused in a chat with messages.
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter, useLocation } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../src/api/commands";
import type { CatalogModel } from "../../src/chat/modelCatalog";
import { skillList } from "../../src/chat/skills";
import { companyApi } from "../../src/company/companyApi";
import { kCompanyFailed, kCompanyFounded, kTeamSwitchRefused } from "../../src/composer/composerModes";
import { kSendBlockedLog } from "../../src/composer/composerRules";
import { useComposer, type ComposerProps } from "../../src/composer/useComposer";
import { modeStore, type WorkspaceMode } from "../../src/layout/modeStore";
import { skillRecord } from "../chat/fixtures/records";
import { fakeClient, type Call, type FakeClient } from "../fakes/fakeClient";

const kModel: CatalogModel = {
  key: "text",
  sortOrder: 0,
  enabled: true,
  category: "chat",
  multimodal: false,
};
const kSkill = skillRecord("docx", "Word 技能");

let fake: FakeClient<{ api: typeof api; companyApi: typeof companyApi }>;
let where = "";

function Where() {
  where = useLocation().pathname;
  return null;
}

const wrapper = ({ children }: { children: ReactNode }) => (
  <MemoryRouter initialEntries={["/app"]}>
    {children}
    <Where />
  </MemoryRouter>
);

beforeEach(() => {
  skillList.set([]);
  modeStore.setMode("chat");
  fake = fakeClient({ api, companyApi });
  fake.client.api.skills.list.mockResolvedValue([kSkill]);
});

async function mounted(fields: Partial<ComposerProps> = {}) {
  const onSend = vi.fn<ComposerProps["onSend"]>();
  const props: ComposerProps = {
    onSend,
    onStop: vi.fn(),
    onCompact: vi.fn(),
    models: [kModel],
    currentModel: "text",
    disabled: false,
    streaming: false,
    hasMessages: false,
    ...fields,
  };
  const hook = renderHook(() => useComposer(props), { wrapper });
  await waitFor(() => expect(hook.result.current.skills).toEqual([kSkill]));
  return { hook, onSend };
}

const kSkills: Call = ["api.skills.list"];

describe("useComposer", () => {
  it("reads the installed skills on mount", async () => {
    await mounted();
    expect(fake.calls()).toEqual([kSkills]);
  });

  it.each<[string, WorkspaceMode, string, Partial<ComposerProps>, string | null]>([
    ["hands the trimmed text to the page and clears the input", "chat", "  你好  ", {}, "你好"],
    ["does nothing without a text", "chat", "   ", {}, null],
    ["does nothing while disabled", "code", "你好", { disabled: true }, null],
    ["does nothing but log while a reply streams", "chat", "你好", { streaming: true }, null],
    ["does nothing in company mode without a text", "company", "  ", {}, null],
  ])("a send %s", async (_, mode, text, fields, sent) => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    act(() => modeStore.setMode(mode));
    const { hook, onSend } = await mounted(fields);
    act(() => hook.result.current.input.setText(text));
    act(() => hook.result.current.send());
    expect(onSend.mock.calls).toEqual(sent === null ? [] : [[sent, undefined, expect.any(Object)]]);
    expect(hook.result.current.input.text).toBe(sent === null ? text : "");
    expect(log.mock.calls).toEqual(fields.streaming ? [[kSendBlockedLog]] : []);
    expect(fake.calls()).toEqual([kSkills]);
  });

  it("founds a company with the text as its goal, says so and opens the company page", async () => {
    act(() => modeStore.setMode("company"));
    fake.client.companyApi.startCompanyAutopilot.mockResolvedValue({ id: "co1" });
    const { hook, onSend } = await mounted();
    await act(async () => hook.result.current.send("  做一个网站  "));
    expect(fake.calls()).toEqual([kSkills, ["companyApi.startCompanyAutopilot", "做一个网站"]]);
    expect(onSend).not.toHaveBeenCalled();
    await waitFor(() => expect(hook.result.current.notices).toContain(kCompanyFounded));
    await waitFor(() => expect(where).toBe("/company"));
  });

  it.each<[unknown, string]>([
    [new Error("额度不足"), "额度不足"],
    [new TypeError("Failed to fetch"), kCompanyFailed],
  ])("shows why founding failed (%s) and stays on the page", async (error, notice) => {
    act(() => modeStore.setMode("company"));
    fake.client.companyApi.startCompanyAutopilot.mockRejectedValue(error);
    const { hook } = await mounted();
    await act(async () => hook.result.current.send("做一个网站"));
    await waitFor(() => expect(hook.result.current.notices).toContain(notice));
    expect(where).toBe("/app");
  });

  it.each<[string, boolean, string | null, "team" | null]>([
    ["refuses the team switch in a chat with messages", true, kTeamSwitchRefused, null],
    ["opens the team menu in an empty chat", false, null, "team"],
  ])("%s", async (_, hasMessages, notice, menu) => {
    const { hook } = await mounted({ hasMessages });
    act(() => hook.result.current.onTeamPill());
    expect(hook.result.current.notices[1]).toBe(notice);
    expect(hook.result.current.toolMenu).toBe(menu);
  });
});
