import { act, waitFor } from "@testing-library/react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { kServerUrlKey } from "../../src/session/serverBase";
import { currentUser, loggedIn, signIn, watchSessionExpiry } from "../../src/session/sessionStore";
import { reportDeviceAtStartup, startPage } from "../../src/shell/startup";
import { FakeAccountServer } from "../fakes/accountServer";
import { installBridge } from "../fakes/fakeBridge";
import { fakeColorScheme } from "../fakes/mediaQuery";

const alice = {
  id: "u1",
  username: "alice",
  email: "",
  role: "user",
  status: "active",
  createdAt: "",
  lastLoginAt: null,
};

let server: FakeAccountServer;
beforeEach(async () => {
  server = new FakeAccountServer();
  localStorage.setItem(kServerUrlKey, await server.start());
});
afterEach(() => server.stop());

describe("device report at start-up", () => {
  it.each([
    ["该设备已被封禁", false],
    ["设备数量超过上限", false],
    ["禁止登录", false],
    ["网络错误", true],
    ["请求失败 (500)", true],
  ])("a report refused with %j keeps the session: %s", async (message, keeps) => {
    const bridge = installBridge()
      .answer("set_server_auth", () => null)
      .answer("clear_server_auth", () => null);
    const stop = watchSessionExpiry();
    signIn({ token: "t", refreshToken: "", user: alice });
    server.on("POST", "/api/auth/device-report", () => ({ status: 403, body: { success: false, message } }));
    await reportDeviceAtStartup();
    expect(loggedIn.get()).toBe(keeps);
    expect(localStorage.getItem("auth_token") !== null).toBe(keeps);
    expect(bridge.callsOf("clear_server_auth")).toHaveLength(keeps ? 0 : 1);
    stop();
  });

  it("ignores a report that cannot reach the server", async () => {
    signIn({ token: "t", refreshToken: "", user: alice });
    await server.stop();
    await reportDeviceAtStartup();
    expect(loggedIn.get()).toBe(true);
  });
});

describe("page start-up", () => {
  let root: Root | null = null;
  afterEach(() => {
    act(() => root?.unmount());
    root = null;
    document.body.innerHTML = "";
  });

  function start(): HTMLElement {
    const container = document.createElement("div");
    container.id = "root";
    document.body.appendChild(container);
    act(() => {
      root = startPage(container);
    });
    return container;
  }

  it("applies the stored look, restores the session and reports the device", async () => {
    fakeColorScheme(true);
    localStorage.setItem("quenlow-theme", "system");
    localStorage.setItem("quenlow-preferences", '{"chatWidth":"wide"}');
    localStorage.setItem("auth_token", "t1");
    localStorage.setItem("refresh_token", "r1");
    localStorage.setItem("user_info", JSON.stringify(alice));
    loggedIn.set(true);
    currentUser.set(alice);
    const bridge = installBridge()
      .answer("set_server_auth", () => null)
      .answer("get_device_info", () => ({
        machineId: "m-1",
        hostname: "h",
        os: "linux",
        osVersion: "12",
        arch: "x86_64",
        appVersion: "0.1.9",
      }));
    server.on("POST", "/api/auth/device-report", () => ({ body: { success: true, data: null } }));
    window.history.replaceState(null, "", "/");

    const container = start();

    const html = document.documentElement;
    expect(html.getAttribute("data-theme")).toBe("dark");
    expect(html.getAttribute("data-chat-width")).toBe("wide");
    expect(bridge.callsOf("set_server_auth")).toStrictEqual([
      { baseUrl: server.baseUrl, token: "t1", refreshToken: "r1", username: "alice" },
    ]);
    expect(bridge.listenerCount("auth:refreshed")).toBe(1);
    await waitFor(() => expect(server.requestsTo("/api/auth/device-report")).toHaveLength(1));
    expect(JSON.parse(server.requestsTo("/api/auth/device-report")[0]!.body).device.machineId).toBe("m-1");
    await waitFor(() => expect(window.location.pathname).toBe("/app"));
    expect(container.querySelector('[data-page="chat"]')).not.toBeNull();
  });

  it("in a plain browser signed out shows the sign-in page and asks nothing of a back end", async () => {
    loggedIn.set(false);
    window.history.replaceState(null, "", "/");
    const container = start();
    await waitFor(() => expect(window.location.pathname).toBe("/login"));
    expect(container.querySelector(".q-login")).not.toBeNull();
    expect(server.requests).toHaveLength(0);
  });
});
