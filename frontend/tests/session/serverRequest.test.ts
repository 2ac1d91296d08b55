import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { kSessionExpired } from "../../src/lib/pageEvents";
import { serverApi } from "../../src/session/serverApi";
import { kServerUrlKey } from "../../src/session/serverBase";
import { serverRequest } from "../../src/session/accountClient";
import { kServerTimeoutText, serverTimeouts } from "../../src/session/serverExchange";
import { FakeAccountServer, never, ok, type Reply } from "../fakes/accountServer";
import { installBridge } from "../fakes/fakeBridge";
import { nodeBlob, useNodeFormData } from "../fakes/nodeForm";

const user = {
  id: "u1",
  username: "alice",
  email: "a@x",
  role: "user",
  status: "active",
  createdAt: "",
  lastLoginAt: null,
};

let server: FakeAccountServer;
let expiredEvents: number;
const countExpired = () => expiredEvents++;

beforeEach(async () => {
  server = new FakeAccountServer();
  localStorage.setItem(kServerUrlKey, await server.start());
  expiredEvents = 0;
  window.addEventListener(kSessionExpired, countExpired);
});

afterEach(async () => {
  window.removeEventListener(kSessionExpired, countExpired);
  await server.stop();
});

function signInStored(token = "old", refresh = "r1") {
  localStorage.setItem("auth_token", token);
  localStorage.setItem("refresh_token", refresh);
  localStorage.setItem("user_info", JSON.stringify(user));
}

const refreshed = (token: string, refreshToken?: string): Reply =>
  ok({ token, ...(refreshToken ? { refreshToken } : {}), user });

describe("serverRequest", () => {
  it("sends JSON with the stored bearer token to the configured server", async () => {
    signInStored("tok");
    server.on("POST", "/api/feedback", () => ok({ id: 1 }));
    await expect(serverRequest("/api/feedback", { method: "POST", body: "{}" })).resolves.toStrictEqual({
      id: 1,
    });
    const [req] = server.requests;
    expect(req!.headers["content-type"]).toBe("application/json");
    expect(req!.headers.authorization).toBe("Bearer tok");
  });

  it("sends no Authorization header when signed out", async () => {
    server.on("GET", "/api/models", () => ok([]));
    await serverRequest("/api/models");
    expect(server.requests[0]!.headers.authorization).toBeUndefined();
  });

  it("keeps a form's own multipart Content-Type", async () => {
    signInStored();
    server.on("POST", "/api/stt/transcribe", () => ok({ text: "你好" }));
    await useNodeFormData();
    const audio = nodeBlob(["RIFF"], "audio/webm");
    await expect(serverApi.sttTranscribe(audio, "voice.webm")).resolves.toStrictEqual({ text: "你好" });
    const [req] = server.requests;
    expect(req!.headers["content-type"]).toMatch(/^multipart\/form-data; boundary=/);
    expect(req!.body).toContain('name="file"; filename="voice.webm"');
    expect(req!.body).toMatch(
      /name="requestId"\r\n\r\n[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\r\n/,
    );
  });

  const kFailures: [string, Reply, string][] = [
    [
      "404 without JSON",
      { status: 404, body: "<h1>Not Found</h1>", contentType: "text/html" },
      "服务端未提供该接口（可能版本过旧），请更新服务端后重试",
    ],
    [
      "502 with an HTML body",
      { status: 502, body: "<html>bad gateway</html>", contentType: "text/html" },
      "服务器错误（502），请稍后重试",
    ],
    ["500 without JSON", { status: 500, body: "" }, "服务器错误（500），请稍后重试"],
    ["400 without JSON", { status: 400, body: "nope" }, "网络错误"],
    ["a JSON list", { status: 200, body: [1, 2] }, "网络错误"],
    ["500 with a message", { status: 500, body: { success: false, message: "数据库繁忙" } }, "数据库繁忙"],
    ["403 without a message", { status: 403, body: { success: false } }, "请求失败 (403)"],
    ["200 with success false", { status: 200, body: { success: false, message: "余额不足" } }, "余额不足"],
    ["200 with success false and no message", { status: 200, body: { success: false } }, "请求失败 (200)"],
  ];

  it.each(kFailures)("fails on %s", async (_name, reply, message) => {
    server.on("GET", "/api/notifications", () => reply);
    await expect(serverRequest("/api/notifications")).rejects.toThrow(message);
  });

  it("passes a network failure on unchanged", async () => {
    localStorage.setItem(kServerUrlKey, "http://127.0.0.1:1");
    await expect(serverRequest("/api/models")).rejects.toBeInstanceOf(TypeError);
  });
});

describe("time-outs", () => {
  const saved = { ...serverTimeouts };
  beforeEach(() => {
    serverTimeouts.requestMs = 300;
  });
  afterEach(() => {
    Object.assign(serverTimeouts, saved);
  });

  it("fails a request the server accepts and never answers", async () => {
    server.on("GET", "/api/models", never);
    const started = Date.now();
    await expect(serverRequest("/api/models")).rejects.toThrow(kServerTimeoutText);
    expect(Date.now() - started).toBeLessThan(5_000);
  });

  it("fails a request whose answer never brings its body", async () => {
    server.on("GET", "/api/models", () => ({ headersOnly: true }));
    await expect(serverRequest("/api/models")).rejects.toThrow(kServerTimeoutText);
  });

  it("gives a request its own time-out when it names one", async () => {
    server.on("GET", "/api/models", async () => {
      await new Promise((resolve) => setTimeout(resolve, 600));
      return ok(["m"]);
    });
    await expect(serverRequest("/api/models", { timeoutMs: 5_000 })).resolves.toStrictEqual(["m"]);
  });

  it("keeps the session when the refresh never answers", async () => {
    signInStored();
    server.on("GET", "/api/auth/me", () => ({ status: 401, body: { success: false } }));
    server.on("POST", "/api/auth/refresh", never);
    await expect(serverRequest("/api/auth/me")).rejects.toThrow("会话已过期，请重新登录");
    expect(expiredEvents).toBe(0);
    expect(localStorage.getItem("auth_token")).toBe("old");
  });
});

describe("token refresh", () => {
  it("does not retry a 401 without a stored refresh token", async () => {
    localStorage.setItem("auth_token", "old");
    server.on("GET", "/api/auth/me", () => ({ status: 401, body: { success: false } }));
    await expect(serverRequest("/api/auth/me")).rejects.toThrow("请求失败 (401)");
    expect(server.requestsTo("/api/auth/refresh")).toHaveLength(0);
    expect(server.requestsTo("/api/auth/me")).toHaveLength(1);
  });

  it("shares one refresh among three concurrent 401 answers and retries each request once", async () => {
    signInStored("old", "r1");
    const bridge = installBridge().answer("set_server_auth", () => null);
    // Hold the three first answers until all three requests have arrived.
    let release!: () => void;
    const allArrived = new Promise<void>((resolve) => (release = resolve));
    let stale = 0;
    server.on("GET", "/api/models", async (req) => {
      if (req.headers.authorization === "Bearer new") return ok(["m"]);
      if (++stale === 3) release();
      await allArrived;
      return { status: 401, body: { success: false, message: "token expired" } };
    });
    server.on("POST", "/api/auth/refresh", () => refreshed("new", "r2"));

    const answers = await Promise.all([1, 2, 3].map(() => serverRequest("/api/models")));

    expect(answers).toStrictEqual([["m"], ["m"], ["m"]]);
    expect(server.requestsTo("/api/auth/refresh")).toHaveLength(1);
    expect(JSON.parse(server.requestsTo("/api/auth/refresh")[0]!.body)).toStrictEqual({ refreshToken: "r1" });
    const auth = server.requestsTo("/api/models").map((r) => r.headers.authorization);
    expect(auth).toStrictEqual([
      "Bearer old",
      "Bearer old",
      "Bearer old",
      "Bearer new",
      "Bearer new",
      "Bearer new",
    ]);
    expect(localStorage.getItem("auth_token")).toBe("new");
    expect(localStorage.getItem("refresh_token")).toBe("r2");
    expect(bridge.callsOf("set_server_auth")).toStrictEqual([
      { baseUrl: server.baseUrl, token: "new", refreshToken: "r2", username: "alice" },
    ]);
  });

  it("fails with the server's message on a second 401, without a second refresh", async () => {
    signInStored();
    server.on("GET", "/api/auth/me", () => ({
      status: 401,
      body: { success: false, message: "账号已停用" },
    }));
    server.on("POST", "/api/auth/refresh", () => refreshed("new"));
    await expect(serverRequest("/api/auth/me")).rejects.toThrow("账号已停用");
    expect(server.requestsTo("/api/auth/me")).toHaveLength(2);
    expect(server.requestsTo("/api/auth/refresh")).toHaveLength(1);
    // The answer carried no refresh token: the stored one stays.
    expect(localStorage.getItem("refresh_token")).toBe("r1");
  });

  it("ends the session when the server refuses the refresh", async () => {
    signInStored();
    server.on("GET", "/api/auth/me", () => ({ status: 401, body: { success: false } }));
    server.on("POST", "/api/auth/refresh", () => ({
      status: 401,
      body: { success: false, message: "invalid" },
    }));
    await expect(serverRequest("/api/auth/me")).rejects.toThrow("会话已过期，请重新登录");
    expect(expiredEvents).toBe(1);
  });

  it("accepts tokens the back end renewed while the refresh was refused", async () => {
    signInStored("old", "r1");
    server.on("GET", "/api/auth/me", (req) =>
      req.headers.authorization === "Bearer backend" ? ok(user) : { status: 401, body: { success: false } },
    );
    server.on("POST", "/api/auth/refresh", () => {
      // The back end's own refresh stored its tokens meanwhile (auth:refreshed).
      localStorage.setItem("auth_token", "backend");
      localStorage.setItem("refresh_token", "r-backend");
      return { status: 401, body: { success: false } };
    });
    await expect(serverRequest("/api/auth/me")).resolves.toStrictEqual(user);
    expect(expiredEvents).toBe(0);
  });

  it("keeps the session when the refresh cannot reach the server", async () => {
    signInStored();
    server.on("GET", "/api/auth/me", () => ({ status: 401, body: { success: false } }));
    server.on("POST", "/api/auth/refresh", () => ({ hangUp: true }));
    await expect(serverRequest("/api/auth/me")).rejects.toThrow("会话已过期，请重新登录");
    expect(expiredEvents).toBe(0);
    expect(localStorage.getItem("auth_token")).toBe("old");
  });

  it("treats a refresh answer without a token as refused", async () => {
    signInStored();
    server.on("GET", "/api/auth/me", () => ({ status: 401, body: { success: false } }));
    server.on("POST", "/api/auth/refresh", () => ok({ user }));
    await expect(serverRequest("/api/auth/me")).rejects.toThrow("会话已过期，请重新登录");
    expect(expiredEvents).toBe(1);
    expect(localStorage.getItem("auth_token")).toBe("old");
  });
});
