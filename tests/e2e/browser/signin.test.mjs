// Signing in through the browser bridge: the route guard, and the quenlow://auth return link
// that the page confirms with the account server before the session counts (its hint breaking
// only between sentences at 900×600 and 2560×1440).
import assert from "node:assert/strict";
import { join } from "node:path";
import { afterEach, describe, test } from "node:test";
import { checkContrast } from "./contrast_check.mjs";
import { World, kShotDir, kViewport } from "./harness.mjs";
import { until } from "./until.mjs";

const kTestTimeoutMs = 480_000;
const kLink = "quenlow://auth?token=t&refreshToken=r&username=u";
const kCors = { "Access-Control-Allow-Origin": "*" };
const kServerUser = {
  id: "7",
  username: "u",
  email: "u@example.test",
  role: "user",
  status: "active",
  createdAt: "2025-01-01T00:00:00Z",
  lastLoginAt: null,
};

// The account server's device sign-in: the preflight the page's request needs, then `answer`.
function deviceRoutes(answer) {
  return [
    {
      method: "OPTIONS",
      path: "/api/auth/device",
      responses: [
        {
          status: 204,
          headers: {
            ...kCors,
            "Access-Control-Allow-Methods": "POST",
            "Access-Control-Allow-Headers": "authorization, content-type",
          },
        },
      ],
    },
    { method: "POST", path: "/api/auth/device", responses: [{ headers: kCors, ...answer }] },
  ];
}

const kConfirms = {
  json: { success: true, data: { token: "t-confirmed", refreshToken: "r-confirmed", user: kServerUser } },
};
const kRejects = { status: 401, json: { success: false, message: "invalid token" } };

async function storedSession(page) {
  return page.evaluate(() => ({
    auth_token: localStorage.getItem("auth_token"),
    refresh_token: localStorage.getItem("refresh_token"),
  }));
}

// A recorded request's header, by name in any letter case.
function headerOf(request, name) {
  const found = request.headers.find(([key]) => key.toLowerCase() === name.toLowerCase());
  return found?.[1];
}

async function deviceSignIns(server) {
  const requests = await server.requests();
  return requests.filter((request) => request.method === "POST" && request.path === "/api/auth/device");
}

describe("sign-in through the browser bridge", { timeout: kTestTimeoutMs }, () => {
  const world = new World();
  // Each test's world, with the device sign-in answered by `answer`.
  const setUp = (answer) => world.open(deviceRoutes(answer));
  afterEach(() => world.close());

  test("signed out, /app goes to /login with the history entry replaced", async () => {
    await setUp(kConfirms);
    const page = world.page;
    await page.goto(`${world.base}/app#quenlow-token=${world.token}`);
    await page.waitForURL(`${world.base}/login`);
    assert.equal(await page.getByRole("button", { name: "使用网页登录" }).count(), 1);
    await checkContrast(page, "the sign-in page");
    const state = await page.evaluate(() => ({
      hash: location.hash,
      inside: typeof window.__QUENLOW__?.invoke === "function",
      label: window.__QUENLOW__?.windowLabel,
    }));
    // The token left the address before the page ran; the page has its bridge.
    assert.deepEqual(state, { hash: "", inside: true, label: "main" });
    assert.deepEqual(await world.invoke("get_auth_status"), { authenticated: false });
    // "/app" was replaced: one step back is the empty tab the browser started with.
    await page.goBack();
    assert.equal(page.url(), "about:blank");
  });

  test("the sign-in button hands the server's sign-in page to the desktop's opener", async () => {
    await setUp(kConfirms);
    const page = world.page;
    await world.openSignInPage("/login");
    await page.getByRole("button", { name: "使用网页登录" }).click();
    await until(() => world.openedLinks().length > 0, "the opener is handed a link");
    assert.deepEqual(world.openedLinks(), ["http://127.0.0.1/login.html"]);
    assert.equal(page.url(), `${world.base}/login`);
  });

  // The lines of the confirmation's hint as the page lays them out, each as its text.
  const hintLines = (page) =>
    page.locator(".q-login-confirm-hint").evaluate((hint) => {
      const lines = [];
      const walker = document.createTreeWalker(hint, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (let i = 0; i < node.data.length; i++) {
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const top = Math.round(range.getBoundingClientRect().top);
          const line = lines.find((l) => Math.abs(l.top - top) <= 2);
          if (line) line.text += node.data[i];
          else lines.push({ top, text: node.data[i] });
        }
      }
      return lines.sort((a, b) => a.top - b.top).map((l) => l.text);
    });

  // A link nobody in this window asked for: the page names the server's account and waits.
  async function confirmAccount(page) {
    const dialog = page.getByRole("dialog", { name: "确认登录账号" });
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /u（u@example\.test）/);
    // Its hint breaks only between its sentences, at both window sizes.
    for (const [width, height] of [
      [900, 600],
      [2560, 1440],
    ]) {
      await page.setViewportSize({ width, height });
      await page.waitForFunction((w) => window.innerWidth === w, width);
      const lines = await hintLines(page);
      await page.screenshot({ path: join(kShotDir, `browser-signin-confirm-${width}x${height}.png`) });
      assert.deepEqual(
        lines.filter((line) => !/^(收到一个登录链接，但本窗口没有发起登录。)?(请确认这是你的账号：)?$/.test(line)),
        [],
        `the hint's lines at ${width}×${height}: ${JSON.stringify(lines)}`,
      );
    }
    await page.setViewportSize(kViewport);
    await checkContrast(page, "the confirmation of the account");
    assert.deepEqual(await storedSession(page), { auth_token: null, refresh_token: null });
    await page.getByRole("button", { name: "确认登录" }).click();
  }

  async function backEndAuthStatus() {
    // The page hands the session to the back end without waiting; ask until it has arrived.
    return until(async () => {
      const status = await world.invoke("get_auth_status");
      return status.authenticated && status;
    }, "the back end holds the session");
  }

  // The answer of the page's next ask for the back end's start-up link.
  function nextStartUpLink(page) {
    return page
      .waitForResponse(
        (response) =>
          new URL(response.url()).pathname === "/invoke" &&
          (response.request().postData() ?? "").includes('"plugin:deep-link|get_current"'),
      )
      .then(async (response) => (await response.json()).ok);
  }

  test("the return link is confirmed by the server and by the user, lands on /app and reaches the back end", async () => {
    await setUp(kConfirms);
    const page = world.page;
    await world.openSignInPage("/login");
    await world.openLink(kLink);
    await confirmAccount(page);
    await page.waitForURL(`${world.base}/app`);

    const [request] = await deviceSignIns(world.server);
    assert.equal(headerOf(request, "Authorization"), "Bearer t");
    // The device is the back end's own description of this machine, read by its own keys.
    const machine = await world.invoke("get_device_info");
    const device = JSON.parse(request.body).device;
    if (machine.machineId !== "") {
      // A system version the back end could not read (null) is left out.
      const { osVersion, ...rest } = machine;
      assert.deepEqual(device, osVersion === null ? rest : machine);
      assert.equal(device.appVersion, "0.1.9");
    } else {
      assert.equal(device.appVersion, "web");
    }
    assert.deepEqual(await storedSession(page), { auth_token: "t-confirmed", refresh_token: "r-confirmed" });
    assert.deepEqual(await backEndAuthStatus(), { authenticated: true, base_url: world.server.base, username: "u" });
  });

  test("turning the account down stores nothing", async () => {
    await setUp(kConfirms);
    const page = world.page;
    await world.openSignInPage("/login");
    await world.openLink(kLink);
    await page.getByRole("dialog", { name: "确认登录账号" }).waitFor();
    await page.getByRole("button", { name: "取消" }).click();
    await page.getByRole("button", { name: "使用网页登录" }).waitFor();
    assert.equal(page.url(), `${world.base}/login`);
    assert.deepEqual(await storedSession(page), { auth_token: null, refresh_token: null });
    assert.deepEqual(await world.invoke("get_auth_status"), { authenticated: false });
  });

  test("an ended session stays ended: the old link does not sign in again", async () => {
    await setUp(kConfirms);
    const page = world.page;
    await world.openSignInPage("/login");
    await world.openLink(kLink);
    await confirmAccount(page);
    await page.waitForURL(`${world.base}/app`);
    await backEndAuthStatus();

    // The server refused a refresh: the window signs out and shows the sign-in page, which asks
    // for the start-up link as it opens; it gets none.
    const signedOutLink = nextStartUpLink(page);
    await page.evaluate(() => window.dispatchEvent(new Event("quenlow:session-expired")));
    await page.waitForURL(`${world.base}/login`);
    assert.equal(await signedOutLink, null);
    // Only the reloaded page's ask counts: the old page may have asked again just before it went,
    // and an answer to it can no longer be read.
    await page.reload({ waitUntil: "commit" });
    const startUpLink = nextStartUpLink(page);
    await page.waitForURL(`${world.base}/login`);
    await page.getByRole("button", { name: "使用网页登录" }).waitFor();
    // The new page asked for the link it starts with and got none: nothing is left to revive.
    assert.equal(await startUpLink, null);
    assert.equal(page.url(), `${world.base}/login`);
    assert.equal(await page.getByRole("dialog").count(), 0);
    assert.deepEqual(await storedSession(page), { auth_token: null, refresh_token: null });
    assert.equal((await deviceSignIns(world.server)).length, 1);
    assert.deepEqual(await world.invoke("get_auth_status"), { authenticated: false });
  });

  test("a server that never answers the device sign-in gives the time-out, not an idle page", async () => {
    await setUp({ gate: "never", ...kConfirms });
    const page = world.page;
    await world.openSignInPage("/login");
    await world.openLink(kLink);
    await page
      .getByRole("alert")
      .filter({ hasText: "连接账号服务器超时，请稍后重试" })
      .waitFor({ timeout: 90_000 });
    await checkContrast(page, "the sign-in page's time-out");
    assert.equal(page.url(), `${world.base}/login`);
    assert.deepEqual(await storedSession(page), { auth_token: null, refresh_token: null });
  });

  test("the page's content-security policy holds only sources the browser accepts", async () => {
    await setUp(kConfirms);
    const page = world.page;
    const complaints = [];
    page.on("console", (message) => {
      if (/Content Security Policy/i.test(message.text())) complaints.push(message.text());
    });
    await world.openSignInPage("/login");
    await page.reload();
    await page.getByRole("button", { name: "使用网页登录" }).waitFor();
    const policy = (await page.request.get(`${world.base}/login`)).headers()["content-security-policy"];
    assert.match(policy, /connect-src 'self' .*http:\/\/127\.0\.0\.1:\*/);
    assert.deepEqual(complaints, []);
  });

  test("a link whose host is not auth changes nothing", async () => {
    await setUp(kConfirms);
    const page = world.page;
    await world.openSignInPage("/login");
    await world.openLink("quenlow://other?token=t&refreshToken=r&username=u");
    await world.linksHeard(1);
    // A sign-in link after it is handled to its confirmation: by then anything the first link
    // had started would show, and its device sign-in would come first.
    await world.openLink("quenlow://auth?token=t-later&refreshToken=r&username=u");
    await page.getByRole("dialog", { name: "确认登录账号" }).waitFor();
    assert.equal(page.url(), `${world.base}/login`);
    assert.equal(await page.getByRole("alert").count(), 0);
    assert.deepEqual(
      (await deviceSignIns(world.server)).map((request) => headerOf(request, "Authorization")),
      ["Bearer t-later"],
    );
    assert.deepEqual(await storedSession(page), { auth_token: null, refresh_token: null });
    assert.deepEqual(await world.invoke("get_auth_status"), { authenticated: false });
  });

  test("a token the server rejects does not sign in", async () => {
    await setUp(kRejects);
    const page = world.page;
    await world.openSignInPage("/login");
    await world.openLink(kLink);
    await page.getByRole("alert").filter({ hasText: "登录失败，请重试" }).waitFor();
    await checkContrast(page, "the sign-in page's refused token");
    assert.equal(page.url(), `${world.base}/login`);
    assert.equal((await deviceSignIns(world.server)).length, 1);
    assert.deepEqual(await storedSession(page), { auth_token: null, refresh_token: null });
    assert.deepEqual(await world.invoke("get_auth_status"), { authenticated: false });
  });
});
