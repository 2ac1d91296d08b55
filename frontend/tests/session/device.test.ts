import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { collectDeviceInfo } from "../../src/session/device";
import { serverApi } from "../../src/session/serverApi";
import { kServerUrlKey } from "../../src/session/serverBase";
import { FakeAccountServer, ok } from "../fakes/accountServer";
import { installBridge } from "../fakes/fakeBridge";

const kUuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
// get_device_info's answer, keys as the command defines them.
const hostInfo = {
  machineId: "m-1",
  hostname: "box",
  os: "linux",
  osVersion: "Debian 12",
  arch: "x86_64",
  appVersion: "0.1.9",
};

function breakStorage() {
  vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
    throw new DOMException("denied", "SecurityError");
  });
}

describe("device record", () => {
  it("comes from the back end inside the application", async () => {
    installBridge().answer("get_device_info", () => hostInfo);
    await expect(collectDeviceInfo()).resolves.toStrictEqual({
      machineId: "m-1",
      hostname: "box",
      os: "linux",
      osVersion: "Debian 12",
      arch: "x86_64",
      appVersion: "0.1.9",
    });
  });

  it("leaves out a system version the back end could not read", async () => {
    installBridge().answer("get_device_info", () => ({ ...hostInfo, osVersion: null }));
    await expect(collectDeviceInfo()).resolves.toStrictEqual({
      machineId: "m-1",
      hostname: "box",
      os: "linux",
      arch: "x86_64",
      appVersion: "0.1.9",
    });
  });

  it("is not fooled by snake_case keys the command never answers", async () => {
    installBridge().answer("get_device_info", () => ({ machine_id: "m-1", app_version: "0.1.9" }));
    const device = await collectDeviceInfo();
    expect(device?.machineId).toMatch(kUuid);
    expect(device?.appVersion).toBe("web");
  });

  it.each([
    ["an empty machine id", () => ({ ...hostInfo, machineId: "" })],
    [
      "a failing command",
      () => {
        throw "boom";
      },
    ],
  ])("falls back to the stored id on %s", async (_name, answer) => {
    installBridge().answer("get_device_info", answer);
    const device = await collectDeviceInfo();
    expect(device?.machineId).toMatch(kUuid);
    expect(device?.appVersion).toBe("web");
  });

  it("in a plain browser keeps one random id and never asks the back end", async () => {
    const first = await collectDeviceInfo();
    const second = await collectDeviceInfo();
    expect(first).toStrictEqual({
      machineId: localStorage.getItem("quenlow_machine_id"),
      hostname: "",
      os: navigator.platform || "unknown",
      appVersion: "web",
    });
    expect(first!.machineId).toMatch(kUuid);
    expect(second).toStrictEqual(first);
  });

  it("is absent when local storage cannot be used", async () => {
    breakStorage();
    await expect(collectDeviceInfo()).resolves.toBeUndefined();
  });
});

describe("device requests", () => {
  let server: FakeAccountServer;
  beforeEach(async () => {
    server = new FakeAccountServer();
    localStorage.setItem(kServerUrlKey, await server.start());
  });
  afterEach(() => server.stop());

  it("device login sends the given token and the device", async () => {
    localStorage.setItem("auth_token", "stored");
    installBridge().answer("get_device_info", () => hostInfo);
    const bundle = { token: "t2", refreshToken: "r2", user: { username: "alice" } };
    server.on("POST", "/api/auth/device", () => ok(bundle));
    await expect(serverApi.deviceLogin("link-token")).resolves.toStrictEqual(bundle);
    const [req] = server.requests;
    expect(req!.headers.authorization).toBe("Bearer link-token");
    expect(req!.headers["content-type"]).toBe("application/json");
    expect(JSON.parse(req!.body).device.machineId).toBe("m-1");
  });

  it.each([
    [
      "a refused status",
      { status: 403, body: { success: false, message: "设备已封禁" } },
      "device login failed (403)",
    ],
    [
      "success false with a message",
      { status: 200, body: { success: false, message: "设备数量超限" } },
      "设备数量超限",
    ],
    ["success false without a message", { status: 200, body: { success: false } }, "device login failed"],
    ["an unreadable body", { status: 200, body: "<html>" }, "device login failed"],
  ])("device login fails on %s", async (_name, reply, message) => {
    server.on("POST", "/api/auth/device", () => reply);
    await expect(serverApi.deviceLogin("t")).rejects.toThrow(message);
  });

  it("reports the device with the stored token", async () => {
    localStorage.setItem("auth_token", "t1");
    server.on("POST", "/api/auth/device-report", () => ok(null));
    await serverApi.reportDevice();
    const [req] = server.requests;
    expect(req!.headers.authorization).toBe("Bearer t1");
    expect(JSON.parse(req!.body).device.appVersion).toBe("web");
  });

  it("reports nothing without a device record", async () => {
    await server.stop();
    breakStorage();
    await expect(serverApi.reportDevice()).resolves.toBeUndefined();
  });

  it("sends feedback with the default category", async () => {
    server.on("POST", "/api/feedback", () => ok(null));
    await serverApi.submitFeedback("标题", "内容");
    expect(JSON.parse(server.requests[0]!.body)).toStrictEqual({
      title: "标题",
      content: "内容",
      category: "other",
    });
  });

  const kPaths: [string, string, string, () => Promise<unknown>][] = [
    ["me", "GET", "/api/auth/me", () => serverApi.me()],
    ["logout", "POST", "/api/auth/logout", () => serverApi.logout()],
    ["listModels", "GET", "/api/models", () => serverApi.listModels()],
    ["myFeedback", "GET", "/api/feedback/mine", () => serverApi.myFeedback()],
    ["listNotifications", "GET", "/api/notifications", () => serverApi.listNotifications()],
    ["getUnreadCount", "GET", "/api/notifications/unread", () => serverApi.getUnreadCount()],
    [
      "markAllNotificationsRead",
      "POST",
      "/api/notifications/read-all",
      () => serverApi.markAllNotificationsRead(),
    ],
    ["clearNotifications", "DELETE", "/api/notifications", () => serverApi.clearNotifications()],
    ["login", "POST", "/api/auth/login", () => serverApi.login("a@x", "pw")],
    ["register", "POST", "/api/auth/register", () => serverApi.register("a@x", "pw")],
  ];

  it.each(kPaths)("%s requests %s %s", async (_name, method, path, run) => {
    server.on(method, path, () => ok("answer"));
    await expect(run()).resolves.toBe("answer");
    expect(server.requests.map((r) => `${r.method} ${r.path}`)).toStrictEqual([`${method} ${path}`]);
  });

  it("signs in with email, password and device", async () => {
    server.on("POST", "/api/auth/login", () => ok({}));
    await serverApi.login("a@x", "pw");
    const body = JSON.parse(server.requests[0]!.body);
    expect(Object.keys(body)).toStrictEqual(["email", "password", "device"]);
    expect(body.device.appVersion).toBe("web");
  });
});
