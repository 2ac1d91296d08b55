import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { kSessionExpired } from "../../src/lib/pageEvents";
import { kDefaultServerUrl, kServerUrlKey, serverBaseUrl } from "../../src/session/serverBase";
import {
  currentUser,
  listenAuthEvents,
  loggedIn,
  restoreSession,
  signIn,
  signOut,
  watchSessionExpiry,
} from "../../src/session/sessionStore";
import { madeUpUser } from "../../src/session/user";
import { FakeAccountServer, ok } from "../fakes/accountServer";
import { installBridge } from "../fakes/fakeBridge";

const alice = {
  id: "u1",
  username: "alice",
  email: "a@x",
  role: "user",
  status: "active",
  createdAt: "2026-01-01",
  lastLoginAt: null,
};

let server: FakeAccountServer;
let stopWatching: () => void;

beforeEach(async () => {
  server = new FakeAccountServer();
  localStorage.setItem(kServerUrlKey, await server.start());
  stopWatching = watchSessionExpiry();
  loggedIn.set(false);
  currentUser.set(null);
});

afterEach(async () => {
  stopWatching();
  await server.stop();
});

const stored = () => [
  localStorage.getItem("auth_token"),
  localStorage.getItem("refresh_token"),
  localStorage.getItem("user_info"),
];

describe("server address", () => {
  it.each([
    ["http://127.0.0.1:4010", "http://127.0.0.1:4010"],
    ["", kDefaultServerUrl],
    [null, kDefaultServerUrl],
  ])("override %j gives %j", (override, expected) => {
    if (override === null) localStorage.removeItem(kServerUrlKey);
    else localStorage.setItem(kServerUrlKey, override);
    expect(serverBaseUrl()).toBe(expected);
  });
});

describe("session store", () => {
  it("signs in: stores the bundle, hands it to the back end and updates the state", () => {
    const bridge = installBridge().answer("set_server_auth", () => null);
    signIn({ token: "t1", refreshToken: "r1", user: alice });
    expect(stored()).toStrictEqual(["t1", "r1", JSON.stringify(alice)]);
    expect(loggedIn.get()).toBe(true);
    expect(currentUser.get()).toStrictEqual(alice);
    expect(bridge.callsOf("set_server_auth")).toStrictEqual([
      { baseUrl: server.baseUrl, token: "t1", refreshToken: "r1", username: "alice" },
    ]);
  });

  it("signs in even when the back end refuses the session", async () => {
    const bridge = installBridge().answer("set_server_auth", () => {
      throw "missing field `username`";
    });
    signIn({ token: "t1", refreshToken: "", user: alice });
    await Promise.resolve();
    expect(loggedIn.get()).toBe(true);
    expect(bridge.callsOf("set_server_auth")).toHaveLength(1);
  });

  it.each([
    ["the server accepts the sign-out", { status: 200, body: { success: true } }],
    ["the server fails the sign-out", { status: 500, body: "down" }],
  ])("signs out when %s", async (_name, reply) => {
    const bridge = installBridge()
      .answer("set_server_auth", () => null)
      .answer("clear_server_auth", () => null);
    signIn({ token: "t1", refreshToken: "r1", user: alice });
    server.on("POST", "/api/auth/logout", () => reply);
    await signOut();
    expect(server.requestsTo("/api/auth/logout")[0]!.headers.authorization).toBe("Bearer t1");
    expect(bridge.callsOf("clear_server_auth")).toHaveLength(1);
    expect(stored()).toStrictEqual([null, null, null]);
    expect(loggedIn.get()).toBe(false);
    expect(currentUser.get()).toBeNull();
  });

  it("signs out in a plain browser too", async () => {
    signIn({ token: "t1", refreshToken: "r1", user: alice });
    server.on("POST", "/api/auth/logout", () => ok(null));
    await signOut();
    expect(loggedIn.get()).toBe(false);
  });

  const kRestoreRows: [string, Record<string, string>, Record<string, string> | null][] = [
    ["nothing when signed out", {}, null],
    [
      "the stored session",
      { auth_token: "t", refresh_token: "r", user_info: JSON.stringify(alice) },
      { token: "t", refreshToken: "r", username: "alice" },
    ],
    [
      "an empty refresh token and user name when they are missing",
      { auth_token: "t" },
      { token: "t", refreshToken: "", username: "" },
    ],
    [
      "an empty user name when the stored user is unreadable",
      { auth_token: "t", refresh_token: "r", user_info: "{not json" },
      { token: "t", refreshToken: "r", username: "" },
    ],
  ];

  it.each(kRestoreRows)("restores %s", async (_name, storage, pushed) => {
    for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
    const bridge = installBridge().answer("set_server_auth", () => null);
    await restoreSession();
    expect(bridge.callsOf("set_server_auth")).toStrictEqual(
      pushed ? [{ baseUrl: server.baseUrl, ...pushed }] : [],
    );
  });

  it("follows the back end's token refresh and leaves the user record alone", async () => {
    const bridge = installBridge();
    localStorage.setItem("auth_token", "t1");
    localStorage.setItem("refresh_token", "r1");
    localStorage.setItem("user_info", "kept");
    await listenAuthEvents();
    bridge.emit("auth:refreshed", { token: "t2" });
    expect(stored()).toStrictEqual(["t2", "r1", "kept"]);
    bridge.emit("auth:refreshed", { token: "t3", refreshToken: "r3" });
    expect(stored()).toStrictEqual(["t3", "r3", "kept"]);
  });

  it("ends the session when the back end's refresh was refused", async () => {
    const bridge = installBridge().answer("clear_server_auth", () => null);
    signIn({ token: "t1", refreshToken: "r1", user: alice });
    await listenAuthEvents();
    bridge.emit("auth:refresh_failed", null);
    expect(bridge.callsOf("clear_server_auth")).toHaveLength(1);
    expect(stored()).toStrictEqual([null, null, null]);
    expect(loggedIn.get()).toBe(false);
    expect(currentUser.get()).toBeNull();
  });

  it("ignores that events cannot be subscribed outside the application", async () => {
    await expect(listenAuthEvents()).resolves.toBeUndefined();
  });

  it("signs out on the page-wide session-expired signal", () => {
    signIn({ token: "t1", refreshToken: "r1", user: alice });
    window.dispatchEvent(new Event(kSessionExpired));
    expect(loggedIn.get()).toBe(false);
    expect(stored()).toStrictEqual([null, null, null]);
  });
});

describe("state when the script loads", () => {
  const kRows: [string, Record<string, string>, boolean, unknown][] = [
    ["signed out", {}, false, null],
    ["signed in", { auth_token: "t", user_info: JSON.stringify(alice) }, true, alice],
    ["signed in with an unreadable user", { auth_token: "t", user_info: "[" }, true, null],
    ["an empty token", { auth_token: "" }, false, null],
  ];

  it.each(kRows)("%s", async (_name, storage, expectedLoggedIn, expectedUser) => {
    for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
    vi.resetModules();
    const fresh = await import("../../src/session/sessionStore");
    expect(fresh.loggedIn.get()).toBe(expectedLoggedIn);
    expect(fresh.currentUser.get()).toStrictEqual(expectedUser);
  });
});

describe("made-up user", () => {
  it("carries only the user name", () => {
    expect(madeUpUser("bob")).toStrictEqual({
      id: "",
      username: "bob",
      email: "",
      role: "user",
      status: "active",
      createdAt: "",
      lastLoginAt: null,
    });
  });
});
