import { act, render, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { kSessionExpired } from "../../src/lib/pageEvents";
import { loggedIn, watchSessionExpiry } from "../../src/session/sessionStore";
import { RootView } from "../../src/shell/RootView";
import { installBridge } from "../fakes/fakeBridge";

function openAt(path: string) {
  window.history.replaceState(null, "", path);
  const before = window.history.length;
  const view = render(<RootView />);
  return { ...view, historyGrew: () => window.history.length - before };
}

const page = (container: HTMLElement) =>
  container.querySelector("[data-page]")?.getAttribute("data-page") ?? null;
const showsLogin = (container: HTMLElement) => container.querySelector(".q-login") !== null;

beforeEach(() => {
  loggedIn.set(false);
});

describe("routes of the main window", () => {
  const kGuarded: [string, string][] = [
    ["/app", "chat"],
    ["/settings", "settings"],
    ["/skills", "skills"],
    ["/mcp", "mcp"],
    ["/schedule", "schedule"],
    ["/workflow", "workflow"],
    ["/canvas", "canvas"],
    ["/writing", "writing"],
    ["/company", "company"],
  ];

  it.each(kGuarded)("signed out, %s lands on /login in place of the guarded entry", async (path) => {
    const { container, historyGrew } = openAt(path);
    await waitFor(() => expect(window.location.pathname).toBe("/login"));
    expect(showsLogin(container)).toBe(true);
    expect(historyGrew()).toBe(0);
  });

  it.each(kGuarded)("signed in, %s shows its page", (path, name) => {
    loggedIn.set(true);
    const { container } = openAt(path);
    expect(window.location.pathname).toBe(path);
    expect(page(container)).toBe(name);
    const inLayout = container.querySelector(".q-main-layout [data-page]") !== null;
    expect(inLayout).toBe(path !== "/settings");
  });

  it.each([["/"], ["/login"]])("signed in, %s lands on /app", async (path) => {
    loggedIn.set(true);
    const { container, historyGrew } = openAt(path);
    await waitFor(() => expect(window.location.pathname).toBe("/app"));
    expect(page(container)).toBe("chat");
    expect(historyGrew()).toBe(0);
  });

  it("signed out, / lands on /login", async () => {
    const { container } = openAt("/");
    await waitFor(() => expect(window.location.pathname).toBe("/login"));
    expect(showsLogin(container)).toBe(true);
  });

  it("an unknown path renders an empty root", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    loggedIn.set(true);
    const { container } = openAt("/nowhere");
    expect(container.innerHTML).toBe("");
    expect(window.location.pathname).toBe("/nowhere");
    expect(String(warn.mock.calls[0]?.[0])).toContain("No routes matched");
  });

  it("an expired session brings a signed-in page to /login", async () => {
    const stop = watchSessionExpiry();
    loggedIn.set(true);
    const { container } = openAt("/app");
    expect(page(container)).toBe("chat");
    act(() => {
      window.dispatchEvent(new Event(kSessionExpired));
    });
    await waitFor(() => expect(window.location.pathname).toBe("/login"));
    expect(showsLogin(container)).toBe(true);
    stop();
  });

  it("signing in on /login moves to /app", async () => {
    const { container } = openAt("/login");
    expect(showsLogin(container)).toBe(true);
    act(() => loggedIn.set(true));
    await waitFor(() => expect(window.location.pathname).toBe("/app"));
    expect(page(container)).toBe("chat");
  });
});

describe("window roles", () => {
  it.each([
    ["artifact-viewer", "artifact-viewer"],
    ["md-editor", "md-editor"],
  ])("a window labelled %s shows its own view without routes, even signed out", (label, name) => {
    installBridge(label);
    const { container } = openAt("/app");
    expect(page(container)).toBe(name);
    expect(window.location.pathname).toBe("/app");
  });

  it.each([["main"], ["settings-window"]])("a window labelled %s shows the router", async (label) => {
    installBridge(label);
    const { container } = openAt("/");
    await waitFor(() => expect(window.location.pathname).toBe("/login"));
    expect(showsLogin(container)).toBe(true);
  });
});
