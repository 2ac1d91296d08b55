// The page's one account-server client against a loopback server: one bearer for both answer
// forms, read from the stored session when each request is sent, so a refresh of the page's or
// a renewal of the back end's signs every later request; the envelope unwrapped for the account
// API only; the refresh for the account API only; the token given to a sign-in exchange; the
// token of an event stream's address.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  eventStreamUrl,
  exchangeWithToken,
  kBadIdText,
  pathSegment,
  serverRequest,
  serviceRequest,
} from "../../src/session/accountClient";
import { kServerUrlKey } from "../../src/session/serverBase";
import { listenAuthEvents } from "../../src/session/sessionStore";
import { FakeAccountServer, ok } from "../fakes/accountServer";
import { installBridge } from "../fakes/fakeBridge";

const user = {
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
  localStorage.setItem("auth_token", "old");
  localStorage.setItem("refresh_token", "r1");
  localStorage.setItem("user_info", JSON.stringify(user));
});

afterEach(async () => {
  await server.stop();
});

const bearers = (path: string) => server.requestsTo(path).map((r) => r.headers.authorization);

describe("the envelope", () => {
  it("is unwrapped for the account API and passed on as it is by a service", async () => {
    const answer = { success: true, data: { id: 1 } };
    server.on("GET", "/api/models", () => ({ body: answer }));
    server.on("GET", "/api/company", () => ({ body: answer }));
    await expect(serverRequest("/api/models")).resolves.toStrictEqual({ id: 1 });
    await expect(serviceRequest("/api/company")).resolves.toStrictEqual(answer);
  });

  it("fails the account API with its message and a service with its error", async () => {
    const failure = { success: false, message: "余额不足", error: "quota" };
    server.on("GET", "/api/models", () => ({ status: 402, body: failure }));
    server.on("GET", "/api/workflow", () => ({ status: 402, body: failure }));
    await expect(serverRequest("/api/models")).rejects.toThrow(new Error("余额不足"));
    await expect(serviceRequest("/api/workflow")).rejects.toThrow(new Error("quota"));
  });

  it("is judged by the caller of a sign-in exchange", async () => {
    server.on("POST", "/api/auth/device", () => ({ status: 403, body: { success: false, message: "封禁" } }));
    await expect(exchangeWithToken("/api/auth/device", "t", { device: null })).resolves.toStrictEqual({
      status: 403,
      envelope: { success: false, message: "封禁" },
    });
    server.on("POST", "/api/auth/device", () => ({ status: 200, body: "<html>" }));
    await expect(exchangeWithToken("/api/auth/device", "t", {})).resolves.toStrictEqual({
      status: 200,
      envelope: null,
    });
  });
});

describe("the bearer", () => {
  it("is the stored token for both forms, the given token for a sign-in exchange", async () => {
    server.on("GET", "/api/models", () => ok([]));
    server.on("POST", "/api/workflow", () => ({ body: { id: "w1" } }));
    server.on("POST", "/api/auth/device", () => ok({}));
    await serverRequest("/api/models");
    await serviceRequest("/api/workflow", { method: "POST", body: { name: "n" } });
    await exchangeWithToken("/api/auth/device", "link-token", { device: null });
    expect(bearers("/api/models")).toStrictEqual(["Bearer old"]);
    expect(bearers("/api/workflow")).toStrictEqual(["Bearer old"]);
    expect(server.requestsTo("/api/workflow")[0]!.body).toBe('{"name":"n"}');
    expect(bearers("/api/auth/device")).toStrictEqual(["Bearer link-token"]);
  });

  it("follows the back end's renewal: its auth:refreshed event signs the next requests", async () => {
    const bridge = installBridge();
    await listenAuthEvents();
    server.on("GET", "/api/models", () => ok([]));
    server.on("GET", "/api/company", () => ({ body: [] }));
    bridge.emit("auth:refreshed", { token: "backend", refreshToken: "r-backend" });
    await serverRequest("/api/models");
    await serviceRequest("/api/company");
    expect(bearers("/api/models")).toStrictEqual(["Bearer backend"]);
    expect(bearers("/api/company")).toStrictEqual(["Bearer backend"]);
    expect(eventStreamUrl("/api/company/c1/sse")).toBe(`${server.baseUrl}/api/company/c1/sse?token=backend`);
  });

  it("is left out when signed out, and the event stream's token is empty", async () => {
    localStorage.removeItem("auth_token");
    server.on("GET", "/api/company", () => ({ body: [] }));
    await serviceRequest("/api/company");
    expect(bearers("/api/company")).toStrictEqual([undefined]);
    expect(eventStreamUrl("/api/company/c1/sse")).toBe(`${server.baseUrl}/api/company/c1/sse?token=`);
  });

  it("is escaped in an event stream's address", async () => {
    localStorage.setItem("auth_token", "a+b/c=");
    expect(eventStreamUrl("/s")).toBe(`${server.baseUrl}/s?token=a%2Bb%2Fc%3D`);
  });
});

describe("the refresh", () => {
  it("renews the token for the account API; a service request then carries the new one", async () => {
    const bridge = installBridge().answer("set_server_auth", () => null);
    server.on("GET", "/api/auth/me", (req) =>
      req.headers.authorization === "Bearer new" ? ok(user) : { status: 401, body: { success: false } },
    );
    server.on("POST", "/api/auth/refresh", () => ok({ token: "new", refreshToken: "r2", user }));
    server.on("GET", "/api/company", () => ({ body: [] }));
    await expect(serverRequest("/api/auth/me")).resolves.toStrictEqual(user);
    await serviceRequest("/api/company");
    expect(bearers("/api/auth/me")).toStrictEqual(["Bearer old", "Bearer new"]);
    expect(bearers("/api/company")).toStrictEqual(["Bearer new"]);
    // The back end gets the page's renewal.
    expect(bridge.callsOf("set_server_auth")).toStrictEqual([
      { baseUrl: server.baseUrl, token: "new", refreshToken: "r2", username: "alice" },
    ]);
  });

  it("is not tried by a service or a sign-in exchange", async () => {
    server.on("GET", "/api/workflow", () => ({ status: 401, body: { error: "token expired" } }));
    server.on("POST", "/api/auth/device", () => ({ status: 401, body: { success: false } }));
    server.on("POST", "/api/auth/refresh", () => ok({ token: "new", user }));
    await expect(serviceRequest("/api/workflow")).rejects.toThrow("token expired");
    await expect(exchangeWithToken("/api/auth/device", "t", {})).resolves.toMatchObject({ status: 401 });
    expect(server.requestsTo("/api/auth/refresh")).toHaveLength(0);
    expect(localStorage.getItem("auth_token")).toBe("old");
  });
});

describe("path segments", () => {
  it.each([
    ["c1", "c1"],
    ["a/b?c", "a%2Fb%3Fc"],
    ["工作流", "%E5%B7%A5%E4%BD%9C%E6%B5%81"],
    ["...", "..."],
  ])("%j is sent as %j", (id, segment) => {
    expect(pathSegment(id)).toBe(segment);
  });

  it.each(["", ".", ".."])("%j is refused", (id) => {
    expect(() => pathSegment(id)).toThrow(kBadIdText);
  });
});
