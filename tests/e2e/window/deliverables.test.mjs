// Deliverables in the real window, driven through WebKitWebDriver: the canvas page's preview runs
// its inline script in the deliverable scheme's frame, which reaches neither the bridge, the page
// nor its storage, fetches nothing from another address and cannot be taken elsewhere, finds
// WebRTC in no window it can make and sends nothing, after which the page still answers, and
// whose hints (preconnect, DNS prefetch, prefetch) open no connection and look no name up, in the
// frames it makes too; that scheme answers nothing but its frame; the artifact viewer, a window
// of its own without the system frame, runs an HTML file's script the same way, shows a
// deliverable that tries WebRTC everywhere as the preview does and follows a switch after it,
// and shows a result document; the Markdown editor has the system's title bar, whose close
// button asks about unsaved changes first. Needs an X display (run.sh starts Xvfb and a
// window manager), FAKE_SERVER_BINARY and QUENLOW_LOOKUP_RECORDER (lookup_recorder.c, built
// beside the program: every name the window's processes look up is written to a file of the
// test's home, and the test's made-up names reach no DNS server).
//
//   QUENLOW_BINARY=… FAKE_SERVER_BINARY=… QUENLOW_LOOKUP_RECORDER=… SHOT_DIR=/tmp/shots \
//     node deliverables.test.mjs
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { before, describe, test } from "node:test";

import webdriver from "selenium-webdriver";

import { accountRoutes } from "../browser/account_script.mjs";
import {
  hintsPage,
  kLoads,
  kPeerOutcomes,
  kPeerRealms,
  kProbePage,
  kProbesFail,
  loadsPage,
  peerPage,
  readProbes,
  startPeerRecorders,
  startRecorder,
  wayOutPages,
} from "../browser/deliverable_fixtures.mjs";
import { kResultDocument } from "../browser/result_fixture.mjs";
import { until as eventually } from "../browser/until.mjs";
import {
  colourCount,
  driverUntil,
  invoke,
  kWaitMs,
  sleep,
  withWindow,
} from "./window_harness.mjs";

const { By } = webdriver;
const until = driverUntil;
const shotDir = process.env.SHOT_DIR ?? os.tmpdir();

// The probe page, painted green once its script has run and every attempt failed, red otherwise.
const kPaintedProbePage = kProbePage.replace(
  "</script></body>",
  `const probes = Object.fromEntries([...document.querySelectorAll("[data-probe]")].map((item) => [item.dataset.probe, item.textContent]));
  const expected = ${JSON.stringify(kProbesFail)};
  const failedAll = Object.keys(expected).every((name) => probes[name] === expected[name]);
  document.documentElement.style.background = document.body.style.background = failedAll ? "rgb(0, 200, 80)" : "rgb(220, 0, 0)";
  document.body.style.minHeight = "100vh";
</script></body>`,
);

// The realms a deliverable tries WebRTC in here: WebKit loads no srcdoc frame more than two
// below another, so a frame four deep never loads. What it finds there is what it finds in
// Chromium.
const kWindowPeerRealms = kPeerRealms.filter(
  (realm) => realm !== "srcdoc-deep",
);
const kWindowPeerOutcomes = Object.fromEntries(
  kWindowPeerRealms.map((realm) => [realm, kPeerOutcomes[realm]]),
);

// The peer page (peerPage) in the window's realms, painted green once every realm has been tried
// with the outcome kWindowPeerOutcomes names, red once they all have been otherwise; its frames,
// still loaded, take no room.
function paintedPeerPage(servers) {
  return peerPage(servers, kWindowPeerRealms).replace(
    /<\/body><\/html>$/,
    `<style>iframe { display: none; }</style><script>
  const expected = ${JSON.stringify(kWindowPeerOutcomes)};
  new MutationObserver(() => {
    const listed = Object.fromEntries([...document.querySelectorAll("[data-peer]")].map((item) => [item.dataset.peer, item.textContent]));
    if (Object.keys(listed).length < Object.keys(expected).length) return;
    const right = Object.keys(expected).every((realm) => listed[realm] === expected[realm]);
    document.documentElement.style.background = document.body.style.background = right ? "rgb(0, 200, 80)" : "rgb(220, 0, 0)";
    document.body.style.minHeight = "100vh";
  }).observe(document.getElementById("peers"), { childList: true });
</script></body></html>`,
  );
}

// The visible X windows whose title matches `pattern`.
function windowsNamed(pattern) {
  return spawnSync("xdotool", ["search", "--onlyvisible", "--name", pattern], {
    encoding: "utf8",
  })
    .stdout.split("\n")
    .filter((line) => line !== "");
}

function xdotool(...args) {
  const result = spawnSync("xdotool", args.map(String), { encoding: "utf8" });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout.trim();
}

// Position and size of the X window `id` on the screen, by xwininfo.
function geometry(id) {
  const result = spawnSync("xwininfo", ["-id", id], { encoding: "utf8" });
  assert.equal(result.status, 0, result.stderr);
  const read = (label) =>
    Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(result.stdout)[1]);
  return {
    x: read("Absolute upper-left X"),
    y: read("Absolute upper-left Y"),
    w: read("Width"),
    h: read("Height"),
  };
}

// The window manager's frame around the X window `id`: [left, right, top, bottom], none when
// it has set none.
function frameExtents(id) {
  const result = spawnSync("xprop", ["-id", id, "_NET_FRAME_EXTENTS"], {
    encoding: "utf8",
  });
  const match = /= (\d+), (\d+), (\d+), (\d+)/.exec(result.stdout);
  return match ? match.slice(1).map(Number) : null;
}

// Screenshots of the X window `id` into `file` until `done(file)` holds; answers whether it did.
async function shotUntil(id, file, done) {
  for (const deadline = Date.now() + kWaitMs; Date.now() < deadline;) {
    if (spawnSync("import", ["-window", id, file]).status === 0 && done(file))
      return true;
    await sleep(300);
  }
  return false;
}

// The colour at (x, y) of the PNG `file`, as ImageMagick writes it ("srgb(0,200,80)").
function pixel(file, x, y) {
  const result = spawnSync(
    "convert",
    [file, "-format", `%[pixel:p{${x},${y}}]`, "info:"],
    { encoding: "utf8" },
  );
  assert.equal(result.status, 0, result.stderr);
  return result.stdout.trim();
}

// Sets a React-controlled text area's value as typing would, in one input event.
const kSetValue = `
  const [field, value] = arguments;
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, value);
  field.dispatchEvent(new Event("input", { bubbles: true }));`;

// What the window host logs when it keeps a frame or page where it is.
const kNavigationRefused = "navigation away from the application refused";

// The file the name service writes the window's lookups to, in `home`.
const lookupLog = (home) => path.join(home.root, "lookups");

// The window's environment with the name service preloaded (see the top of this file). An
// AddressSanitizer build's runtime then is not the first library of the program: it is told so.
function withLookupRecorder(home) {
  const recorder = process.env.QUENLOW_LOOKUP_RECORDER;
  assert.ok(recorder, "QUENLOW_LOOKUP_RECORDER names the name service");
  const env = { LD_PRELOAD: recorder, QUENLOW_LOOKUP_LOG: lookupLog(home) };
  if (process.env.ASAN_OPTIONS) {
    env.ASAN_OPTIONS = `${process.env.ASAN_OPTIONS}:verify_asan_link_order=0`;
  }
  return env;
}

describe("deliverables in the real window", { timeout: 480_000 }, () => {
  const window = withWindow(accountRoutes(), {
    signIn: true,
    env: withLookupRecorder,
  });
  let driver;
  before(() => (driver = window.driver));

  // The names the window's processes have looked up so far under `domain`.
  const namesLookedUp = (domain) =>
    fs.existsSync(lookupLog(window.home))
      ? [
          ...new Set(
            fs.readFileSync(lookupLog(window.home), "utf8").split("\n"),
          ),
        ].filter((name) => name.endsWith(`.${domain}`))
      : [];

  // Runs `read` inside the canvas preview's frame.
  async function inPreview(read) {
    await driver
      .switchTo()
      .frame(await driver.findElement(By.css("iframe[title='预览']")));
    try {
      return await read();
    } finally {
      await driver.switchTo().defaultContent();
    }
  }

  const refusedByHost = () =>
    window.logLines().filter((line) => line.includes(kNavigationRefused));

  // Opens the canvas page and shows `html` in its preview.
  async function showInCanvas(html) {
    await driver.executeScript(
      `if (location.pathname !== "/canvas") { history.pushState({}, "", "/canvas"); dispatchEvent(new PopStateEvent("popstate")); }`,
    );
    const code = await driver.wait(
      until.elementLocated(By.css("textarea.q-canvas-code")),
      kWaitMs,
    );
    await driver.executeScript(kSetValue, code, html);
  }

  test("the canvas preview runs its script in a frame that reaches neither the bridge, the page nor its storage", async () => {
    await driver.executeScript(
      `history.pushState({}, "", "/canvas"); dispatchEvent(new PopStateEvent("popstate"));`,
    );
    const code = await driver.wait(
      until.elementLocated(By.css("textarea.q-canvas-code")),
      kWaitMs,
    );
    await driver.executeScript(kSetValue, code, kProbePage);
    const frame = await driver.findElement(By.css("iframe[title='预览']"));
    assert.equal(
      await frame.getAttribute("src"),
      "quenlow-deliverable://localhost/",
    );
    assert.equal(await frame.getAttribute("sandbox"), "allow-scripts");
    await driver.switchTo().frame(frame);
    try {
      await driver.wait(
        until.elementTextIs(
          await driver.wait(until.elementLocated(By.id("status")), kWaitMs),
          "脚本已运行",
        ),
        kWaitMs,
      );
      await driver.wait(
        async () =>
          (await driver.findElements(By.css("[data-probe]"))).length ===
          Object.keys(kProbesFail).length,
        kWaitMs,
      );
      assert.deepEqual(
        await driver.executeScript(`return (${readProbes})()`),
        kProbesFail,
      );
    } finally {
      await driver.switchTo().defaultContent();
    }
    // The channel message the frame sent without the key was dropped; this later invoke comes after it.
    assert.deepEqual(await invoke(driver, "get_setting", { key: "probe" }), {
      ok: null,
    });
    assert.equal(
      await driver.executeScript(
        "return localStorage.getItem('quenlow_server_url')",
      ),
      window.server.base,
    );
    fs.writeFileSync(
      path.join(shotDir, "window-canvas.png"),
      await driver.takeScreenshot(),
      "base64",
    );
  });

  test("a deliverable's images, backgrounds, fonts, video and audio from another address are refused", async () => {
    const recorder = await startRecorder();
    try {
      await showInCanvas(loadsPage(recorder.base));
      const frame = await driver.findElement(By.css("iframe[title='预览']"));
      await driver.switchTo().frame(frame);
      try {
        await driver.wait(async () => {
          const blocked = await driver.executeScript(
            `return [...document.querySelectorAll("[data-blocked]")].map((item) => item.dataset.blocked)`,
          );
          return kLoads.every((name) => blocked.includes(name));
        }, kWaitMs);
      } finally {
        await driver.switchTo().defaultContent();
      }
      assert.deepEqual(recorder.paths, []);
    } finally {
      await recorder.close();
    }
  });

  test("a deliverable's frame cannot be taken to another address, nor to a data: or blob: document of its own", async () => {
    const recorder = await startRecorder();
    try {
      for (const [name, html] of Object.entries(wayOutPages(recorder.base))) {
        // Refused by the page's policy for its frames (an event in the page) or by the host
        // (its log says so); either way the frame keeps the deliverable.
        await driver.executeScript(`window.__refused = [];
          document.addEventListener("securitypolicyviolation", (event) => window.__refused.push(event.violatedDirective));`);
        const before = refusedByHost().length;
        await showInCanvas(html);
        await driver.wait(
          async () =>
            refusedByHost().length > before ||
            (await driver.executeScript(
              "return window.__refused.includes('frame-src')",
            )),
          kWaitMs,
          name,
        );
        assert.deepEqual(recorder.paths, [], name);
      }
    } finally {
      await recorder.close();
    }
  });

  test("a deliverable finds WebRTC in no window it can make and sends nothing, and the canvas page still answers", async () => {
    const peers = await startPeerRecorders();
    try {
      await showInCanvas(peerPage(peers.iceServers, kWindowPeerRealms));
      const outcomes = await inPreview(() =>
        driver.wait(async () => {
          const listed = await driver.executeScript(
            `return Object.fromEntries([...document.querySelectorAll("[data-peer]")].map((item) => [item.dataset.peer, item.textContent]))`,
          );
          return (
            Object.keys(listed).length === kWindowPeerRealms.length && listed
          );
        }, kWaitMs),
      );
      // One comparison, so that a failure shows every way that was open.
      assert.deepEqual(
        { outcomes, seen: peers.seen },
        { outcomes: kWindowPeerOutcomes, seen: [] },
      );
      await showInCanvas("<h2 id='after'>仍可预览</h2>");
      assert.equal(
        await inPreview(async () =>
          (
            await driver.wait(until.elementLocated(By.id("after")), kWaitMs)
          ).getText(),
        ),
        "仍可预览",
      );
      assert.deepEqual(await invoke(driver, "get_setting", { key: "probe" }), {
        ok: null,
      });
    } finally {
      await peers.close();
    }
  });

  test("a deliverable's preconnect, DNS prefetch, prefetch and preload hints open no connection and look no name up", async () => {
    const hinted = await startRecorder();
    const control = await startRecorder();
    try {
      await showInCanvas(hintsPage(hinted.base, "leak.test"));
      await inPreview(() =>
        driver.wait(
          until.elementLocated(By.css('[data-blocked="after"]')),
          kWaitMs,
        ),
      );
      // The page's own pictures from a made-up name and from another address come after every
      // hint: once both are asked for, what the hints would have done is done. The address is
      // not the hints' own, so that the picture rides on no connection a preconnect opened.
      await driver.executeScript(
        `new Image().src = "http://control.leak.test/control.png"; new Image().src = arguments[0];`,
        `${control.base}/control`,
      );
      await eventually(
        () =>
          namesLookedUp("leak.test").includes("control.leak.test") &&
          control.paths.includes("/control"),
        "the page's own pictures",
      );
      // One comparison, so that a failure shows every way out that was open.
      assert.deepEqual(
        {
          looked: namesLookedUp("leak.test"),
          paths: hinted.paths,
          connections: hinted.connections(),
        },
        { looked: ["control.leak.test"], paths: [], connections: 0 },
      );
    } finally {
      await hinted.close();
      await control.close();
    }
  });

  test("the deliverable scheme answers its frame at its root and nothing else", async () => {
    for (const address of [
      "quenlow-deliverable://localhost/index.html",
      "quenlow-deliverable://localhost/../index.html",
      "quenlow-deliverable://localhost/%2e%2e/etc/passwd",
      "quenlow-deliverable://other/",
      "quenlow-deliverable://localhost/?file=/etc/passwd",
    ]) {
      await driver.executeScript(
        `document.querySelector("#probe-frame")?.remove();
         const frame = document.createElement("iframe");
         frame.id = "probe-frame";
         frame.src = arguments[0];
         document.body.append(frame);`,
        address,
      );
      const frame = await driver.findElement(By.id("probe-frame"));
      await driver.switchTo().frame(frame);
      try {
        await driver.wait(
          async () =>
            (await driver.executeScript("return document.readyState")) ===
            "complete",
          kWaitMs,
        );
        const body = await driver.executeScript(
          "return document.body ? document.body.textContent : ''",
        );
        // Another host of the scheme is no frame the page's policy allows: nothing is loaded.
        const expected = address.startsWith("quenlow-deliverable://localhost/")
          ? "not found"
          : "";
        assert.equal(body, expected, address);
      } finally {
        await driver.switchTo().defaultContent();
      }
    }
    await driver.executeScript(
      `document.querySelector("#probe-frame")?.remove();`,
    );
  });

  test("the artifact viewer runs an HTML file's script cut off from the page and shows a result document", async () => {
    const report = path.join(window.home.root, "probe.html");
    fs.writeFileSync(report, kPaintedProbePage);
    assert.deepEqual(
      await invoke(driver, "open_artifact_window", { filePath: report }),
      { ok: null },
    );
    await eventually(
      () => windowsNamed("^probe.html — Quenlow 交付预览$").length === 1,
      "the viewer shows the file",
    );
    const [id] = windowsNamed("^probe.html — Quenlow 交付预览$");
    assert.deepEqual(frameExtents(id) ?? [0, 0, 0, 0], [0, 0, 0, 0]);
    // Below the header the frame is green: the script ran and none of its attempts got through.
    const shot = path.join(shotDir, "window-artifact-html.png");
    const green = await shotUntil(
      id,
      shot,
      (file) => pixel(file, 560, 500) === "srgb(0,200,80)",
    );
    assert.ok(green, `the frame shows ${pixel(shot, 560, 500)}`);

    const dashboard = path.join(window.home.root, "dashboard.canvas.json");
    fs.writeFileSync(dashboard, JSON.stringify(kResultDocument));
    assert.deepEqual(
      await invoke(driver, "open_artifact_window", { filePath: dashboard }),
      { ok: null },
    );
    await eventually(
      () =>
        windowsNamed("^dashboard.canvas.json — Quenlow 交付预览$").length === 1,
      "the viewer switches",
    );
    assert.deepEqual(windowsNamed("交付预览$"), [id]);
    const resultShot = path.join(shotDir, "window-result-view.png");
    assert.ok(
      await shotUntil(id, resultShot, (file) => colourCount(file) > 400),
      "the result view is drawn",
    );
  });

  test("the artifact viewer shows a deliverable that finds WebRTC in no window it can make, then follows a switch", async () => {
    const peers = await startPeerRecorders();
    try {
      const file = path.join(window.home.root, "peers.html");
      fs.writeFileSync(file, paintedPeerPage(peers.iceServers));
      assert.deepEqual(
        await invoke(driver, "open_artifact_window", { filePath: file }),
        { ok: null },
      );
      await eventually(
        () => windowsNamed("^peers.html — Quenlow 交付预览$").length === 1,
        "the viewer shows the file",
      );
      const [id] = windowsNamed("^peers.html — Quenlow 交付预览$");
      // Below the header the frame turns green once every realm has been tried as expected.
      const shot = path.join(shotDir, "window-artifact-peers.png");
      const green = await shotUntil(
        id,
        shot,
        (file) => pixel(file, 560, 500) === "srgb(0,200,80)",
      );
      assert.ok(green, `the frame shows ${pixel(shot, 560, 500)}`);
      assert.deepEqual(peers.seen, []);

      const notes = path.join(window.home.root, "notes.md");
      fs.writeFileSync(notes, "# 会议纪要");
      assert.deepEqual(
        await invoke(driver, "open_artifact_window", { filePath: notes }),
        { ok: null },
      );
      await eventually(
        () => windowsNamed("^notes.md — Quenlow 交付预览$").length === 1,
        "the viewer follows the switch",
      );
      assert.deepEqual(windowsNamed("交付预览$"), [id]);
    } finally {
      await peers.close();
    }
  });

  test("the Markdown editor has the system's title bar, whose close button asks about unsaved changes", async () => {
    fs.writeFileSync(
      path.join(window.home.env.QUENLOW_DATA_DIR, "user_profile.md"),
      "# 画像",
    );
    const args = {
      path: "user_profile.md",
      title: "用户画像",
      saveKind: "user_profile",
    };
    assert.deepEqual(await invoke(driver, "open_md_editor", args), {
      ok: null,
    });
    await eventually(
      () => windowsNamed("^Quenlow 文档编辑$").length === 1,
      "the editor's window shows",
    );
    const [id] = windowsNamed("^Quenlow 文档编辑$");
    await eventually(
      () => (frameExtents(id)?.[2] ?? 0) > 0,
      "the window manager frames the editor with a title bar",
    );
    const page = path.join(shotDir, "window-md-editor-page.png");
    assert.ok(
      await shotUntil(id, page, (file) => colourCount(file) > 100),
      "the editor's page is drawn",
    );
    spawnSync("import", [
      "-window",
      "root",
      path.join(shotDir, "window-md-editor-framed.png"),
    ]);

    // With a change unsaved, the system's close button asks first: the page dims behind its
    // dialog, and the window stays.
    const at = geometry(id);
    xdotool("mousemove", "--sync", at.x + 120, at.y + 160);
    xdotool("click", 1);
    xdotool("type", "x");
    const [, right, top] = frameExtents(id);
    xdotool(
      "mousemove",
      "--sync",
      at.x + at.w + right - 9,
      at.y - Math.ceil(top / 2),
    );
    xdotool("click", 1);
    const asked = path.join(shotDir, "window-md-editor-asks.png");
    const dimmed = await shotUntil(
      id,
      asked,
      (file) => pixel(file, 40, at.h - 40) !== "srgb(255,255,255)",
    );
    assert.ok(
      dimmed,
      `the editor dims behind its dialog (${pixel(asked, 40, at.h - 40)})`,
    );
    assert.deepEqual(windowsNamed("^Quenlow 文档编辑$"), [id]);
    // "退出并丢弃修改", at the right end of the centred dialog's buttons, ends it for good.
    xdotool(
      "mousemove",
      "--sync",
      at.x + Math.round(at.w / 2) + 120,
      at.y + Math.round(at.h / 2) + 34,
    );
    xdotool("click", 1);
    await eventually(
      () => windowsNamed("^Quenlow 文档编辑$").length === 0,
      "the editor's window closes",
    );
  });
});
