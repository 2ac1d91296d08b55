import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter, Route, Routes } from "react-router";
import { LoginPage } from "../../src/pages/login/LoginPage";
import {
  acceptReturnLink,
  accountLabel,
  noteBrowserSignInStarted,
  resetReturnLinks,
  webLoginUrl,
} from "../../src/pages/login/returnLink";
import { kServerTimeoutText, serverTimeouts } from "../../src/session/serverExchange";
import { kServerUrlKey } from "../../src/session/serverBase";
import { currentUser, loggedIn, signOut } from "../../src/session/sessionStore";
import { FakeAccountServer, never, ok, type Reply } from "../fakes/accountServer";
import { installBridge, type FakeBridge } from "../fakes/fakeBridge";

const serverUser = {
  id: "u9",
  username: "alice",
  email: "a@x",
  role: "user",
  status: "active",
  createdAt: "",
  lastLoginAt: null,
};

let server: FakeAccountServer;
beforeEach(async () => {
  server = new FakeAccountServer();
  localStorage.setItem(kServerUrlKey, await server.start());
  loggedIn.set(false);
  currentUser.set(null);
  resetReturnLinks();
});
afterEach(() => server.stop());

const started = { startedHere: true };

// The server confirms a link's token by answering the device sign-in with a session.
function confirmTokens(reply: (token: string) => Reply) {
  server.on("POST", "/api/auth/device", (req) =>
    reply((req.headers.authorization ?? "").replace("Bearer ", "")),
  );
}

describe("web sign-in address", () => {
  it.each([
    ["http://accounts.example.test:8080", "http://accounts.example.test/login.html"],
    ["https://accounts.example.test", "https://accounts.example.test/login.html"],
    ["http://127.0.0.1:4010/api", "http://127.0.0.1/login.html"],
    ["not a url", "not a url/login.html"],
  ])("%s gives %s", (base, expected) => {
    expect(webLoginUrl(base)).toBe(expected);
  });
});

describe("return link", () => {
  it.each([
    ["another host", "quenlow://settings?token=t"],
    ["another scheme", "https://auth?token=t"],
    ["a host with a port", "quenlow://auth:1?token=t"],
  ])("of %s is ignored", async (_name, link) => {
    await expect(acceptReturnLink(link, started)).resolves.toStrictEqual({ kind: "ignored" });
    expect(server.requests).toHaveLength(0);
    expect(loggedIn.get()).toBe(false);
  });

  it.each([
    ["without a token", "quenlow://auth?refreshToken=r&username=bob", "未收到认证信息"],
    ["with an empty token", "quenlow://auth?token=", "未收到认证信息"],
    ["that is no URL", "::not a link::", "登录失败，请重试"],
  ])("%s fails with its message", async (_name, link, message) => {
    await expect(acceptReturnLink(link, started)).resolves.toStrictEqual({ kind: "error", message });
    expect(server.requests).toHaveLength(0);
  });

  it("signs in only with the session the server confirmed", async () => {
    const bridge = installBridge().answer("set_server_auth", () => null);
    confirmTokens((token) => ok({ token: `${token}-confirmed`, refreshToken: "server-r", user: serverUser }));
    const outcome = await acceptReturnLink(
      "quenlow://auth?token=link-t&refreshToken=link-r&username=mallory",
      started,
    );
    expect(outcome).toStrictEqual({ kind: "signed-in" });
    expect(server.requests[0]!.headers.authorization).toBe("Bearer link-t");
    expect(localStorage.getItem("auth_token")).toBe("link-t-confirmed");
    expect(localStorage.getItem("refresh_token")).toBe("server-r");
    expect(currentUser.get()!.username).toBe("alice");
    expect(bridge.callsOf("set_server_auth")[0]!.username).toBe("alice");
  });

  it("keeps the link's refresh token when the server sends none", async () => {
    confirmTokens((token) => ok({ token, user: serverUser }));
    await acceptReturnLink("quenlow://auth?token=t1&refreshToken=r1", started);
    expect([localStorage.getItem("auth_token"), localStorage.getItem("refresh_token")]).toStrictEqual([
      "t1",
      "r1",
    ]);
  });

  it("signs in with an empty refresh token when neither has one", async () => {
    confirmTokens((token) => ok({ token, user: { ...serverUser, username: "" } }));
    await expect(acceptReturnLink("quenlow://auth?token=t1", started)).resolves.toStrictEqual({
      kind: "signed-in",
    });
    expect(localStorage.getItem("refresh_token")).toBe("");
    expect(currentUser.get()!.username).toBe("");
  });

  it.each([
    ["refuses the token", { status: 401, body: { success: false, message: "invalid token" } }],
    ["answers without a session", ok({ ok: true })],
    ["answers a session without a user", ok({ token: "t" })],
  ])("does not sign in when the server %s", async (_name, reply) => {
    confirmTokens(() => reply);
    await expect(
      acceptReturnLink("quenlow://auth?token=forged&username=admin", started),
    ).resolves.toStrictEqual({
      kind: "error",
      message: "登录失败，请重试",
    });
    expect(loggedIn.get()).toBe(false);
    expect(localStorage.getItem("auth_token")).toBeNull();
  });

  it("does not sign in when the server cannot be reached", async () => {
    await server.stop();
    await expect(acceptReturnLink("quenlow://auth?token=t", started)).resolves.toMatchObject({
      kind: "error",
    });
    expect(loggedIn.get()).toBe(false);
  });

  it("hands back the confirmed session, unstored, when no sign-in was started here", async () => {
    confirmTokens(() => ok({ token: "server-t", refreshToken: "server-r", user: serverUser }));
    await expect(
      acceptReturnLink("quenlow://auth?token=t&username=mallory", { startedHere: false }),
    ).resolves.toStrictEqual({
      kind: "confirm",
      bundle: { token: "server-t", refreshToken: "server-r", user: serverUser },
    });
    expect(loggedIn.get()).toBe(false);
    expect(localStorage.getItem("auth_token")).toBeNull();
  });

  it("says so when the server does not answer the device sign-in in time", async () => {
    const saved = serverTimeouts.signInMs;
    serverTimeouts.signInMs = 300;
    try {
      server.on("POST", "/api/auth/device", never);
      await expect(acceptReturnLink("quenlow://auth?token=t", started)).resolves.toStrictEqual({
        kind: "error",
        message: kServerTimeoutText,
      });
    } finally {
      serverTimeouts.signInMs = saved;
    }
    expect(loggedIn.get()).toBe(false);
  });

  it.each([
    ["a user name and an e-mail address", { username: "alice", email: "a@x" }, "alice（a@x）"],
    ["only a user name", { username: "alice", email: "" }, "alice"],
    ["only an e-mail address", { username: "", email: "a@x" }, "a@x"],
    ["neither", { username: "", email: "" }, "未命名账号"],
  ])("names an account with %s", (_name, names, label) => {
    expect(accountLabel({ token: "t", refreshToken: "", user: { ...serverUser, ...names } })).toBe(label);
  });
});

describe("sign-in page", () => {
  function renderPage() {
    return render(
      <MemoryRouter initialEntries={["/login"]}>
        <Routes>
          <Route path="/login" element={<LoginPage />} />
          <Route path="/app" element={<div data-testid="app" />} />
        </Routes>
      </MemoryRouter>,
    );
  }

  function appBridge(startLinks: string[] | null = null): FakeBridge {
    return installBridge()
      .answer("set_server_auth", () => null)
      .answer("plugin:deep-link|get_current", () => startLinks)
      .answer("plugin:shell|open", () => null)
      .answer("plugin:window|minimize", () => null)
      .answer("plugin:window|close", () => null);
  }

  it("shows the idle state with its texts", () => {
    renderPage();
    expect(screen.getByRole("heading").textContent).toBe("Welcome to Quenlow");
    for (const text of [
      "AI 智能工作助手 · 高效完成每一项任务",
      "使用网页登录",
      "将在浏览器中打开登录页面，登录完成后自动同步到客户端",
      "从对话升级为",
      "独立完成任务",
    ]) {
      expect(screen.getByText(text)).toBeTruthy();
    }
    expect(screen.getByLabelText("最小化")).toBeTruthy();
    expect(screen.getByLabelText("关闭")).toBeTruthy();
    expect(screen.queryByLabelText("最大化")).toBeNull();
  });

  it("asks before signing in with the link that started the application", async () => {
    appBridge(["quenlow://auth?token=start-t&username=mallory"]);
    confirmTokens((token) => ok({ token, refreshToken: "r", user: serverUser }));
    renderPage();
    const dialog = await screen.findByRole("dialog", { name: "确认登录账号" });
    expect(dialog.textContent).toContain("收到一个登录链接，但本窗口没有发起登录。请确认这是你的账号：");
    // The account is the one the server named, not the link's.
    expect(dialog.textContent).toContain("alice（a@x）");
    expect(loggedIn.get()).toBe(false);
    expect(localStorage.getItem("auth_token")).toBeNull();

    fireEvent.click(screen.getByText("确认登录"));
    await screen.findByTestId("app");
    expect(loggedIn.get()).toBe(true);
    expect(localStorage.getItem("auth_token")).toBe("start-t");
  });

  it("stores nothing when the user turns the account down", async () => {
    const bridge = appBridge();
    confirmTokens((token) => ok({ token, refreshToken: "r", user: serverUser }));
    renderPage();
    await waitFor(() => expect(bridge.listenerCount("deep-link://new-url")).toBe(1));
    act(() => bridge.emit("deep-link://new-url", ["quenlow://auth?token=pushed"]));
    await screen.findByRole("dialog");
    fireEvent.click(screen.getByText("取消"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("使用网页登录")).toBeTruthy();
    expect(loggedIn.get()).toBe(false);
    expect(localStorage.getItem("auth_token")).toBeNull();
    expect(bridge.callsOf("set_server_auth")).toHaveLength(0);
  });

  it("asks again for a link that comes long after the browser sign-in was started", async () => {
    const bridge = appBridge();
    confirmTokens((token) => ok({ token, refreshToken: "r", user: serverUser }));
    noteBrowserSignInStarted(Date.now() - 16 * 60 * 1000);
    renderPage();
    await waitFor(() => expect(bridge.listenerCount("deep-link://new-url")).toBe(1));
    act(() => bridge.emit("deep-link://new-url", ["quenlow://auth?token=late"]));
    await screen.findByRole("dialog");
    expect(loggedIn.get()).toBe(false);
  });

  it("handles each link once: a sign-out sticks when the sign-in page comes back", async () => {
    // The back end hands its current link out once; one that kept it would hand it again.
    let current: string[] | null = ["quenlow://auth?token=start-t"];
    const bridge = appBridge().answer("plugin:deep-link|get_current", () => {
      const links = current;
      current = null;
      return links;
    });
    server.on("POST", "/api/auth/logout", () => ok(null));
    bridge.answer("clear_server_auth", () => null);
    confirmTokens((token) => ok({ token, refreshToken: "r", user: serverUser }));
    const first = renderPage();
    fireEvent.click(await screen.findByText("确认登录"));
    await screen.findByTestId("app");
    first.unmount();

    await signOut();
    expect(loggedIn.get()).toBe(false);
    current = ["quenlow://auth?token=start-t"];
    renderPage();
    await waitFor(() => expect(bridge.callsOf("plugin:deep-link|get_current")).toHaveLength(2));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.queryByTestId("app")).toBeNull();
    expect(loggedIn.get()).toBe(false);
    expect(server.requestsTo("/api/auth/device")).toHaveLength(1);
  });

  it("takes the back end's current link after each event, so it is not handed out again", async () => {
    const bridge = appBridge();
    confirmTokens((token) => ok({ token, refreshToken: "r", user: serverUser }));
    renderPage();
    await waitFor(() => expect(bridge.callsOf("plugin:deep-link|get_current")).toHaveLength(1));
    act(() => bridge.emit("deep-link://new-url", ["quenlow://auth?token=pushed"]));
    await waitFor(() => expect(bridge.callsOf("plugin:deep-link|get_current")).toHaveLength(2));
    await screen.findByRole("dialog");
    expect(server.requestsTo("/api/auth/device")).toHaveLength(1);
  });

  it("shows the time-out when the server does not confirm the link in time", async () => {
    const saved = serverTimeouts.signInMs;
    serverTimeouts.signInMs = 300;
    try {
      const bridge = appBridge();
      server.on("POST", "/api/auth/device", never);
      renderPage();
      await waitFor(() => expect(bridge.listenerCount("deep-link://new-url")).toBe(1));
      act(() => bridge.emit("deep-link://new-url", ["quenlow://auth?token=t"]));
      expect((await screen.findByRole("alert")).textContent).toBe(kServerTimeoutText);
    } finally {
      serverTimeouts.signInMs = saved;
    }
    expect(loggedIn.get()).toBe(false);
  });

  it("opens the web sign-in page in the system browser and waits; cancel returns; a later link still signs in", async () => {
    const bridge = appBridge();
    localStorage.setItem(kServerUrlKey, server.baseUrl);
    confirmTokens((token) => ok({ token, refreshToken: "r", user: serverUser }));
    renderPage();
    await waitFor(() => expect(bridge.listenerCount("deep-link://new-url")).toBe(1));

    fireEvent.click(screen.getByText("使用网页登录"));
    await screen.findByText("等待浏览器登录完成…");
    expect(bridge.callsOf("plugin:shell|open")).toStrictEqual([{ path: "http://127.0.0.1/login.html" }]);

    fireEvent.click(screen.getByText("取消"));
    expect(screen.getByText("使用网页登录")).toBeTruthy();

    act(() => bridge.emit("deep-link://new-url", ["quenlow://auth?token=later"]));
    await screen.findByTestId("app");
    expect(localStorage.getItem("auth_token")).toBe("later");
  });

  it("says when the browser cannot be opened", async () => {
    const bridge = appBridge().answer("plugin:shell|open", () => {
      throw "Scoped command argument at position 0 was found, but failed regex validation";
    });
    renderPage();
    fireEvent.click(screen.getByText("使用网页登录"));
    await screen.findByText("无法打开浏览器，请手动访问官网登录");
    expect(screen.queryByText("等待浏览器登录完成…")).toBeNull();
    expect(bridge.callsOf("plugin:shell|open")).toHaveLength(1);
  });

  it("opens a new tab in a plain browser", async () => {
    const open = vi.spyOn(window, "open").mockImplementation(() => ({ opener: null }) as Window);
    renderPage();
    fireEvent.click(screen.getByText("使用网页登录"));
    await screen.findByText("等待浏览器登录完成…");
    expect(open).toHaveBeenCalledWith("http://127.0.0.1/login.html", "_blank");
  });

  it("shows a link's error and ignores links of other hosts silently", async () => {
    const bridge = appBridge();
    renderPage();
    await waitFor(() => expect(bridge.listenerCount("deep-link://new-url")).toBe(1));
    act(() => bridge.emit("deep-link://new-url", ["quenlow://other?token=t"]));
    await Promise.resolve();
    expect(screen.queryByRole("alert")).toBeNull();
    act(() => bridge.emit("deep-link://new-url", ["quenlow://auth?username=bob"]));
    expect((await screen.findByRole("alert")).textContent).toBe("未收到认证信息");
    expect(loggedIn.get()).toBe(false);
  });

  it("minimises and closes its window", async () => {
    const bridge = appBridge();
    renderPage();
    fireEvent.click(screen.getByLabelText("最小化"));
    fireEvent.click(screen.getByLabelText("关闭"));
    await waitFor(() => expect(bridge.callsOf("plugin:window|close")).toHaveLength(1));
    expect(bridge.callsOf("plugin:window|minimize")).toStrictEqual([{ label: "main" }]);
  });

  it("ends its deep-link subscription when it unmounts", async () => {
    const bridge = appBridge();
    const { unmount } = renderPage();
    await waitFor(() => expect(bridge.listenerCount("deep-link://new-url")).toBe(1));
    unmount();
    expect(bridge.listenerCount("deep-link://new-url")).toBe(0);
  });
});
