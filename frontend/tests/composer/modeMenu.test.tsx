// The composer's mode menu and the options of each mode in the page: what the tool row shows,
// what a send carries, the team switch, the quest chips, and company mode's start.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { modelCatalog, type CatalogModel } from "../../src/chat/modelCatalog";
import { ChatInput, type ChatInputProps } from "../../src/composer/ChatInput";
import { companyTemplate, kCompanyFounded, kTeamSwitchRefused } from "../../src/composer/composerModes";
import { kQuestOptionsKey } from "../../src/composer/sendOptions";
import { modeStore } from "../../src/layout/modeStore";
import { kServerUrlKey } from "../../src/session/serverBase";
import { FakeAccountServer } from "../fakes/accountServer";
import { installBridge } from "../fakes/fakeBridge";

const models: CatalogModel[] = [
  { key: "chat-1", displayName: "Chat One", sortOrder: 0, enabled: true, category: "chat" },
  { key: "img-1", displayName: "Image One", sortOrder: 1, enabled: true, category: "image" },
  { key: "img-2", displayName: "Image Two", sortOrder: 2, enabled: true, category: "image" },
];

function renderInput(fields: Partial<ChatInputProps> = {}) {
  const props: ChatInputProps = {
    onSend: vi.fn(),
    onStop: vi.fn(),
    onCompact: vi.fn(),
    onSelectModel: vi.fn(),
    models,
    currentModel: "chat-1",
    disabled: false,
    streaming: false,
    hasMessages: false,
    glow: false,
    ...fields,
  };
  render(
    <MemoryRouter initialEntries={["/app"]}>
      <Routes>
        <Route path="/app" element={<ChatInput {...props} />} />
        <Route path="/company" element={<p>company page</p>} />
      </Routes>
    </MemoryRouter>,
  );
  const area = screen.getByRole("textbox", { name: "输入消息" }) as HTMLTextAreaElement;
  const send = (text: string) => {
    fireEvent.change(area, {
      target: { value: text, selectionStart: text.length, selectionEnd: text.length },
    });
    fireEvent.keyDown(area, { key: "Enter" });
  };
  return { props, area, send };
}

const pill = (name: RegExp) => screen.getByRole("button", { name });
const chooseMode = (label: string) => {
  fireEvent.click(pill(/^模式：/));
  fireEvent.click(
    within(screen.getByRole("menu", { name: "模式" })).getByRole("menuitemradio", {
      name: new RegExp(label),
    }),
  );
};

beforeEach(() => {
  installBridge()
    .answer("list_skills", () => [])
    .answer("list_agents", () => []);
  modeStore.setMode("chat");
  modeStore.setImageType("poster");
  modeStore.setImageModel("");
  modelCatalog.set({ models, loaded: true, loading: false, failed: false });
});

afterEach(() => {
  vi.useRealTimers();
});

describe("the mode menu", () => {
  it("lists the six modes with a check at the current one; choosing one switches the pills", () => {
    renderInput();
    fireEvent.click(pill(/^模式：通用/));
    const menu = screen.getByRole("menu", { name: "模式" });
    const rows = within(menu).getAllByRole("menuitemradio");
    expect(rows.map((r) => r.textContent)).toEqual([
      "通用日常对话与任务",
      "代码代码开发与调试",
      "图片图片生成",
      "音乐音乐生成与创作",
      "视频视频生成与视频理解",
      "公司AI 自主运营虚拟企业全流程开发产品",
    ]);
    expect(rows[0]!.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(rows[1]!);
    expect(screen.queryByRole("menu", { name: "模式" })).toBeNull();
    expect(modeStore.get().workspaceMode).toBe("code");
  });

  it.each([
    ["代码", /^协作方式：智能体/],
    ["视频", /^视频模式：单视频/],
    ["音乐", /^音乐模式：演唱/],
    ["图片", /^图片类型：海报设计/],
    ["公司", /^模板$/],
  ])("→ %s shows the pill %s", (label, name) => {
    renderInput();
    chooseMode(label);
    expect(pill(name)).toBeTruthy();
    expect(
      screen.getAllByRole("button", { name: /^(协作方式|视频模式|音乐模式|图片类型|模板)/ }),
    ).toHaveLength(1);
  });

  it("the template pill carries its title", () => {
    modeStore.setMode("company");
    renderInput();
    expect(screen.getByRole("button", { name: "模板" }).title).toBe("万金油模板：填入公式，改完【】直接发送");
  });

  it("image mode sends its type, the poster type only for posters, and the first image model", () => {
    modeStore.setMode("image");
    const { props, send } = renderInput();
    send("a cat");
    expect(props.onSend).toHaveBeenLastCalledWith("a cat", undefined, {
      mode: "image",
      specEnabled: false,
      goalEnabled: false,
      teamMode: "agent",
      imageType: "poster",
      posterType: "commercial",
      imageModel: "img-1",
    });
    fireEvent.click(pill(/^图片类型：海报设计/));
    const menu = screen.getByRole("menu", { name: "图片类型" });
    fireEvent.click(
      within(within(menu).getByRole("group", { name: "海报类型" })).getByRole("menuitemradio", {
        name: /活动海报/,
      }),
    );
    fireEvent.click(pill(/^图片类型/));
    fireEvent.click(
      within(screen.getByRole("menu", { name: "图片类型" })).getByRole("menuitemradio", { name: /插画创作/ }),
    );
    fireEvent.click(pill(/^图片类型：插画创作/));
    expect(
      within(screen.getByRole("menu", { name: "图片类型" })).queryByRole("group", { name: "海报类型" }),
    ).toBeNull();
    send("a dog");
    expect(props.onSend).toHaveBeenLastCalledWith("a dog", undefined, {
      mode: "image",
      specEnabled: false,
      goalEnabled: false,
      teamMode: "agent",
      imageType: "illustration",
      imageModel: "img-1",
    });
    // The poster type is kept for when posters come back.
    expect(modeStore.get().posterType).toBe("event");
  });

  it("image mode without image models sends an empty image model", () => {
    modeStore.setMode("image");
    const { props, send } = renderInput({ models: [models[0]!] });
    send("x");
    expect((props.onSend as ReturnType<typeof vi.fn>).mock.calls[0]![2].imageModel).toBe("");
  });

  it("the flags survive a trip through chat mode and are sent false meanwhile", () => {
    localStorage.setItem(kQuestOptionsKey, JSON.stringify({ spec: true, goal: true, team: "experts" }));
    modeStore.setMode("code");
    const { props, send } = renderInput();
    expect(screen.getByRole("button", { name: "Spec" }).title).toBe(
      "Spec 驱动：先制定方案，确认后再执行（点击关闭）",
    );
    expect(screen.getByRole("button", { name: "Goal" })).toBeTruthy();
    send("one");
    chooseMode("通用");
    send("two");
    chooseMode("代码");
    send("three");
    const sent = (props.onSend as ReturnType<typeof vi.fn>).mock.calls.map((c) => [
      c[2].specEnabled,
      c[2].goalEnabled,
    ]);
    expect(sent).toEqual([
      [true, true],
      [false, false],
      [true, true],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Spec" }));
    expect(screen.queryByRole("button", { name: "Spec" })).toBeNull();
    expect(JSON.parse(localStorage.getItem(kQuestOptionsKey)!)).toEqual({
      spec: false,
      goal: true,
      team: "experts",
    });
  });

  it("the team menu sets and stores the team; a chat with messages refuses it with the notice", () => {
    modeStore.setMode("code");
    renderInput();
    fireEvent.click(pill(/^协作方式：智能体/));
    fireEvent.click(
      within(screen.getByRole("menu", { name: "协作方式" })).getByRole("menuitemradio", { name: /专家团/ }),
    );
    expect(pill(/^协作方式：专家团/).textContent).toContain("Beta");
    expect(JSON.parse(localStorage.getItem(kQuestOptionsKey)!).team).toBe("experts");
  });

  it("in a chat with messages the team pill only shows the notice; the mode menu still opens", () => {
    modeStore.setMode("code");
    renderInput({ hasMessages: true });
    fireEvent.click(pill(/^协作方式/));
    expect(screen.queryByRole("menu", { name: "协作方式" })).toBeNull();
    expect(screen.getByRole("status").textContent).toBe(kTeamSwitchRefused);
    fireEvent.click(pill(/^模式：/));
    expect(screen.getByRole("menu", { name: "模式" })).toBeTruthy();
    // The mode pill clears the notice.
    expect(screen.queryByRole("status")).toBeNull();
  });
});

describe("company mode", () => {
  let server: FakeAccountServer;

  beforeEach(async () => {
    server = new FakeAccountServer();
    localStorage.setItem(kServerUrlKey, await server.start());
    localStorage.setItem("auth_token", "tok");
    modeStore.setMode("company");
  });

  afterEach(async () => {
    await server.stop();
  });

  it("the template pill fills the input", () => {
    const { area } = renderInput();
    fireEvent.click(screen.getByRole("button", { name: "模板" }));
    expect(area.value).toBe(companyTemplate);
  });

  it("a send posts the goal alone, says the company is founded and goes to /company", async () => {
    server.on("POST", "/api/company/autopilot", () => ({ body: { id: "c9" } }));
    const { props, area, send } = renderInput();
    send("  做一个记账 App  ");
    expect(area.value).toBe("");
    expect(props.onSend).not.toHaveBeenCalled();
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe(kCompanyFounded));
    const [request] = server.requestsTo("/api/company/autopilot");
    expect(JSON.parse(request!.body)).toEqual({ goal: "做一个记账 App" });
    expect(request!.headers.authorization).toBe("Bearer tok");
    await screen.findByText("company page");
  });

  it("a refused start shows the server's error, else the fixed text", async () => {
    server.on("POST", "/api/company/autopilot", () => ({ status: 402, body: { error: "余额不足" } }));
    const { send } = renderInput();
    send("a shop");
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("余额不足"));
    server.on("POST", "/api/company/autopilot", () => ({ status: 500, body: { error: "" } }));
    send("a shop");
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("HTTP error! status: 500"));
    expect(screen.queryByText("company page")).toBeNull();
  });

  it("an empty text starts nothing", () => {
    const { send } = renderInput();
    send("   ");
    expect(server.requestsTo("/api/company/autopilot")).toEqual([]);
  });
});

describe("media models from the flyout", () => {
  it("a chosen image model goes to the mode store and the next send", async () => {
    installBridge()
      .answer("list_skills", () => [])
      .answer("list_agents", () => [
        { id: "builtin-xiaoq", name: "小Q", is_builtin: true, default_model: "" },
      ]);
    modeStore.setMode("image");
    const { props, send } = renderInput();
    fireEvent.click(await screen.findByRole("button", { name: "小Q" }));
    fireEvent.click(screen.getByTitle(/^小Q 的响应体/));
    const flyout = screen.getByRole("dialog", { name: "小Q · 模型" });
    expect(
      within(flyout)
        .getByRole("option", { name: /Image One/ })
        .getAttribute("aria-selected"),
    ).toBe("true");
    fireEvent.click(within(flyout).getByRole("option", { name: /Image Two/ }));
    expect(modeStore.get().imageModel).toBe("img-2");
    await act(async () => fireEvent.keyDown(window, { key: "Escape" }));
    send("x");
    expect((props.onSend as ReturnType<typeof vi.fn>).mock.calls[0]![2].imageModel).toBe("img-2");
  });
});
