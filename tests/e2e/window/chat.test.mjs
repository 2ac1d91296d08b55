// A conversation in the real window, driven through WebKitWebDriver, with the scripted fake as
// the account server: the user signs in by return link, sends "hello" from the composer and
// watches the answer stream in; a screenshot of the chat page is saved; the feedback dialog
// draws the chat column in the web view and sends it; the microphone button records (from
// WebKit's stand-in microphone) and the recognised text joins the input; a reader who turns the
// wheel back while a long reply streams keeps their place until it ends; the permission card
// leaves the request and the agent's intent in view and stands alone, also at 900×600 with a
// long command opened in full; 代码 shows the task panel; a command that exits with 1 is a
// failed step naming its code (also after a reload), while the composer waits beside 停止; 停止 closes the account server's stream
// long before the reply would end and the page then shows the row the run stored. Needs an X
// display (run.sh starts Xvfb) and FAKE_SERVER_BINARY.
//
//   QUENLOW_BINARY=… FAKE_SERVER_BINARY=… SHOT_DIR=/tmp/shots node chat.test.mjs
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { describe, test } from "node:test";

import webdriver from "selenium-webdriver";

import {
  accountRoutes,
  finish,
  gatedSse,
  inference,
  ok,
  sse,
  text,
  toolCall,
  toolTurn,
  transcriptionRoutes,
  userTurn,
} from "../browser/account_script.mjs";
import {
  checkStop,
  isStoryRequest,
  kLastAnswerText,
  kLiveText,
  kStoryQuestion,
  lastAnswer,
  piecesShown,
  storyRoute,
} from "../browser/stopped_stream.mjs";
import { settleWindow } from "../browser/layout_check.mjs";
import { colourCount, driverUntil, invoke, kWaitMs, saveShownPage, signIn, withWindow } from "./window_harness.mjs";

const { By, Key } = webdriver;
const until = driverUntil;
// Whether the page runs no transition or finite animation: the dialog has opened.
const kStill =
  "return !document.getAnimations().some((a) => a.playState === 'running' && a.effect?.getTiming().iterations !== Infinity)";
// A second recorder of the microphone stream the page opens, which delivers its data every 100 ms:
// once it has delivered some bytes, the page's own recorder, started on the same stream before it,
// holds at least as much. The page's use of the stream is untouched.
const kProbeRecorder = `
  const open = MediaDevices.prototype.getUserMedia;
  let stream = null;
  MediaDevices.prototype.getUserMedia = async function (constraints) {
    stream = await open.call(this, constraints);
    return stream;
  };
  window.__probe = {
    bytes: 0,
    start() {
      this.recorder = new MediaRecorder(stream);
      this.recorder.ondataavailable = (event) => (this.bytes += event.data.size);
      this.recorder.start(100);
    },
    stop() {
      this.recorder.stop();
    },
  };`;

const binary = process.env.QUENLOW_BINARY;
const shotDir = process.env.SHOT_DIR ?? os.tmpdir();

// A long report in 150 pieces, a fifth of a second apart.
// A command of many lines, which the card starts collapsed.
const kLongCommand = Array.from({ length: 14 }, (_, i) => `rm -rf /var/tmp/quenlow-logs/${i + 1}`).join("\n");

// A command that exits with 1.
const kFailingCommand = "echo checking the folder; exit 1";

const kReportPieces = Array.from({ length: 150 }, (_, i) =>
  Array.from({ length: 8 }, (_, k) => `第 ${i * 8 + k + 1} 行：分区、基准与索引的说明。\n`).join(""),
);

// Resolves once the list's scroll position has stayed the same for ten frames (its height may
// grow meanwhile: a reply streams). The wheel's scroll is animated, and on a busy machine a frame
// or two can pass with the animation standing still.
const kScrollStill = `
  const done = arguments[arguments.length - 1];
  const list = document.querySelector(".q-chat-messages .q-message-list");
  let last = -1;
  let still = 0;
  const check = () => {
    still = list.scrollTop === last ? still + 1 : 0;
    last = list.scrollTop;
    if (still >= 10) done();
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);`;

// Where a line of the list stands: the first block of formatted text in sight, by its text, and
// how far its top lies below the list's top edge; and the distance from the bottom.
const kPlace = `
  const list = document.querySelector(".q-chat-messages .q-message-list");
  const top = list.getBoundingClientRect().top;
  const line = [...list.querySelectorAll(".q-md > *")].find((el) => el.getBoundingClientRect().top >= top);
  return {
    text: line ? line.textContent : null,
    offset: line ? line.getBoundingClientRect().top - top : 0,
    bottom: list.scrollHeight - list.scrollTop - list.clientHeight,
  };`;

describe("a conversation in the real window", { timeout: 480_000 }, () => {
  // A folder the allowed command removes.
  let scratch;
  const window = withWindow((home) => {
    scratch = path.join(home.root, "scratch");
    fs.mkdirSync(scratch);
    // The fake answers the first route whose texts a request holds: the latest turn's comes first.
    return [
      // The last turn's; its body also holds every earlier turn of the chat, so it comes first.
      storyRoute(),
      // The answer after a failing command is held until the page has shown the failed step.
      inference([toolTurn("call_fail")], gatedSse([[text("The check failed."), "fail-seen"], [finish(), "fail-end"]])),
      inference(
        [userTurn("check the folder")],
        sse([text("Checking."), toolCall("call_fail", "Bash", { command: kFailingCommand }), finish("tool_calls")]),
      ),
      // Its body also holds every earlier turn of the chat, so it comes next.
      inference([userTurn("write a function")], sse([text("Done."), finish()])),
      inference([toolTurn("call_logs")], sse([text("The logs stay as they are."), finish()])),
      inference(
        [userTurn("tidy the logs")],
        sse([text("I will tidy the logs."), toolCall("call_logs", "Bash", { command: kLongCommand }), finish("tool_calls")]),
      ),
      inference([toolTurn("call_rm")], sse([text("The scratch folder is gone."), finish()])),
      inference(
        [userTurn("clean up")],
        sse([
          text("I will remove the scratch folder."),
          toolCall("call_rm", "Bash", { command: `rm -rf ${scratch}` }),
          finish("tool_calls"),
        ]),
      ),
      inference([userTurn("写一份长报告")], sse([...kReportPieces.map((piece) => text(piece)), finish()], 200)),
      // Each piece waits until the page has shown the one before it.
      inference(
        [userTurn("hello")],
        gatedSse([text("Hel"), [text("lo, "), "hello-2"], [text("world!"), "hello-3"], [finish(), "hello-end"]]),
      ),
      ...transcriptionRoutes([ok({ text: "窗口里的语音" })]),
      ...accountRoutes(),
    ];
  });

  test("the return link signs in and the workbench opens on its welcome view", async () => {
    const { driver } = window;
    await signIn(driver, binary, window.home, window.server.base);
    const welcome = await driver.wait(until.elementLocated(By.css(".q-welcome-title")), kWaitMs);
    assert.equal(await welcome.getText(), "不止聊天，搞定一切");
    // Once the model list is in, the agent picker names the built-in agent.
    await driver.wait(
      async () => (await driver.findElements(By.xpath("//*[contains(@class,'q-agent-button')][contains(.,'小Q')]"))).length > 0,
      kWaitMs,
    );
  });

  test("hello and Enter: the answer streams in live and stays", async () => {
    const { driver } = window;
    // Every text the live reply shows while it streams.
    await driver.executeScript(`
      window.__liveTexts = [];
      new MutationObserver(() => {
        const seen = document.querySelector(".q-live-reply .q-streaming-text")?.textContent ?? null;
        if (seen !== null && seen !== "" && seen !== window.__liveTexts.at(-1)) window.__liveTexts.push(seen);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    const composer = await driver.findElement(By.css('textarea[aria-label="输入消息"]'));
    await composer.sendKeys("hello", Key.ENTER);
    await driver.wait(until.elementLocated(By.css(".q-message-user")), kWaitMs);
    const shown = (seen) =>
      driver.wait(() => driver.executeScript("return window.__liveTexts.includes(arguments[0])", seen), kWaitMs);
    await shown("Hel");
    await window.server.release("hello-2");
    await shown("Hello, ");
    await window.server.release("hello-3");
    await shown("Hello, world!");
    await window.server.release("hello-end");
    // Read in the page in one step: the live reply's element gives way to the stored row.
    const answer = await driver.wait(
      () =>
        driver.executeScript(
          `return [...document.querySelectorAll(".q-message-assistant")]
             .map((row) => row.textContent).find((text) => text.includes("Hello, world!")) ?? null`,
        ),
      kWaitMs,
    );
    assert.match(answer, /Hello, world!/);
    await driver.wait(until.elementLocated(By.css('button[aria-label="发送"]')), kWaitMs);
    const live = await driver.executeScript("return window.__liveTexts");
    assert.ok(live.includes("Hel") && live.includes("Hello, "), `the live reply showed ${JSON.stringify(live)}`);
    assert.equal((await driver.findElements(By.css(".q-live-reply"))).length, 0);
    assert.equal(await driver.findElement(By.css('textarea[aria-label="输入消息"]')).getAttribute("value"), "");

    const colours = await saveShownPage(driver, path.join(shotDir, "window-chat.png"));
    assert.ok(colours > 200, `the screenshot shows the chat page, not a blank view (${colours} colours)`);
  });

  test("the feedback dialog draws the chat column in the web view and sends it with the description", async () => {
    const { driver } = window;
    await driver.findElement(By.css('.q-titlebar button[title="问题反馈"]')).click();
    const shot = await driver.wait(until.elementLocated(By.css('img[alt="页面截图预览"]')), kWaitMs);
    const src = await shot.getAttribute("src");
    assert.match(src, /^data:image\/png;base64,/);
    const png = Buffer.from(src.slice(src.indexOf(",") + 1), "base64");
    assert.equal(png.subarray(1, 4).toString(), "PNG");
    assert.ok(png.readUInt32BE(16) > 100, `a ${png.readUInt32BE(16)} px wide screenshot`);
    // The page drawn, not a blank bitmap.
    const drawn = path.join(shotDir, "window-feedback-capture.png");
    fs.writeFileSync(drawn, png);
    assert.ok(colourCount(drawn) > 20, `the capture has ${colourCount(drawn)} colours`);
    await driver.findElement(By.css("textarea.q-feedback-text")).sendKeys("回复很快");
    // The preview shows the capture.
    await driver.wait(
      () => driver.executeScript("const img = arguments[0]; return img.complete && img.naturalWidth > 100;", shot),
      kWaitMs,
    );
    const drawnBox = await driver.executeScript(
      "const r = arguments[0].getBoundingClientRect(); return [r.width, r.height, getComputedStyle(arguments[0]).display];",
      shot,
    );
    assert.ok(drawnBox[0] > 50 && drawnBox[1] > 50, `the preview is drawn at ${JSON.stringify(drawnBox)}`);
    await driver.wait(() => driver.executeScript(kStill), kWaitMs);
    await saveShownPage(driver, path.join(shotDir, "window-feedback.png"));
    await driver.findElement(By.xpath("//button[normalize-space()='提交反馈']")).click();
    await driver.wait(until.elementLocated(By.xpath("//*[normalize-space()='感谢你的反馈！']")), kWaitMs);
    const sent = (await window.server.requests()).filter((r) => r.method === "POST" && r.path === "/api/feedback");
    assert.equal(sent.length, 1);
    const body = JSON.parse(sent[0].body);
    assert.equal(body.title, "[hello] 用户反馈"); // the chat is titled by its first message
    assert.equal(body.content, "回复很快");
    assert.ok(body.screenshot.startsWith("data:image/png;base64,"));
    assert.match(body.conversationContext, /Hello, world!/);
    await driver.findElement(By.xpath("//div[contains(@class,'q-feedback-done')]//button[normalize-space()='关闭']")).click();
  });

  test("the microphone records in the web view and the recognised text joins the input", async () => {
    const { driver } = window;
    await driver.executeScript(kProbeRecorder);
    const mic = (title) => driver.wait(until.elementLocated(By.css(`button.q-mic-button[title="${title}"]`)), kWaitMs);
    await (await mic("语音输入")).click();
    const recording = await mic("正在录音，点击结束并识别（Esc 取消）");
    // The page's recorder runs before the button says so; the probe starts after it.
    await driver.executeScript("window.__probe.start()");
    await driver.wait(() => driver.executeScript("return window.__probe.bytes > 2000"), kWaitMs);
    await driver.executeScript("window.__probe.stop()");
    await recording.click();
    const composer = await driver.findElement(By.css('textarea[aria-label="输入消息"]'));
    await driver.wait(async () => (await composer.getAttribute("value")) === "窗口里的语音", kWaitMs);
    const uploads = (await window.server.requests()).filter((r) => r.method === "POST" && r.path === "/api/stt/transcribe");
    assert.equal(uploads.length, 1);
    // A form (the fake keeps a form's parts out of its record) holding the recorded audio.
    const header = (name) => uploads[0].headers.find(([key]) => key.toLowerCase() === name)?.[1] ?? "";
    assert.match(header("content-type"), /^multipart\/form-data; boundary=/);
    assert.ok(Number(header("content-length")) > 2000, `an upload of ${header("content-length")} bytes`);
  });

  test("turning the wheel back while a long reply streams keeps the reader's place until it ends", async () => {
    const { driver } = window;
    const composer = await driver.findElement(By.css('textarea[aria-label="输入消息"]'));
    // The recognised speech is still in the input: the user selects it and deletes it.
    await composer.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    await driver.wait(async () => (await composer.getAttribute("value")) === "", kWaitMs);
    await composer.sendKeys("写一份长报告", Key.ENTER);
    // The reply has grown past the view, which follows it to the bottom.
    await driver.wait(
      () =>
        driver.executeScript(
          `const list = document.querySelector(".q-chat-messages .q-message-list");
           return !!document.querySelector(".q-live-reply") && list.scrollHeight > list.clientHeight + 800 &&
             list.scrollHeight - list.scrollTop - list.clientHeight <= 2;`,
        ),
      kWaitMs,
    );

    const list = await driver.findElement(By.css(".q-chat-messages .q-message-list"));
    for (let notch = 0; notch < 3; notch++) {
      await driver.actions().scroll(0, 0, 0, -120, list).perform();
    }
    await driver.executeAsyncScript(kScrollStill);
    const anchor = await driver.executeScript(kPlace);
    // WebKitGTK scrolls 40 px a notch.
    assert.ok(anchor.bottom >= 100, `three notches back leave the view ${anchor.bottom} px from the bottom`);
    assert.ok(anchor.text, "a line is in sight");
    assert.equal((await driver.findElements(By.css(".q-live-reply"))).length, 1, "the reply still streams");

    // The reply streams on and ends; the line the reader looks at stays where it is.
    await driver.wait(until.elementLocated(By.css('button[aria-label="发送"]')), 60_000);
    await driver.executeAsyncScript(kScrollStill);
    const after = await driver.executeScript(kPlace);
    assert.equal(after.text, anchor.text);
    assert.ok(Math.abs(after.offset - anchor.offset) <= 1, `the line moved from ${anchor.offset} to ${after.offset} px`);
    await saveShownPage(driver, path.join(shotDir, "window-reading-back.png"));
  });

  test("with the permission card open, the request and the agent's intent are in view", async () => {
    const { driver } = window;
    const composer = await driver.findElement(By.css('textarea[aria-label="输入消息"]'));
    // Whatever an earlier test left in the input goes as React's own change would.
    await driver.executeScript(
      `const area = arguments[0];
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, "");
       area.dispatchEvent(new Event("input", { bubbles: true }));`,
      composer,
    );
    await composer.sendKeys("clean up", Key.ENTER);
    await driver.wait(until.elementLocated(By.css('[role="alertdialog"][aria-label="智能体请求执行敏感命令"]')), kWaitMs);
    // The card has slid in and the list has followed the view's new height.
    await driver.executeAsyncScript(kScrollStill);
    const view = await driver.executeScript(`
      const list = document.querySelector(".q-chat-messages .q-message-list");
      const bounds = list.getBoundingClientRect();
      const inView = (el) => {
        if (!el) return "missing";
        const rect = el.getBoundingClientRect();
        return rect.top >= bounds.top - 1 && rect.bottom <= bounds.bottom + 1;
      };
      return {
        bottom: list.scrollHeight - list.scrollTop - list.clientHeight,
        question: inView([...list.querySelectorAll(".q-message-user")].find((el) => el.textContent.includes("clean up"))),
        intent: inView([...list.querySelectorAll(".q-live-reply p")].find((el) => el.textContent.includes("I will remove"))),
        indicators: [...document.querySelectorAll(".q-thinking")].map((el) => el.textContent),
      };`);
    await saveShownPage(driver, path.join(shotDir, "window-permission-card.png"));
    await driver.findElement(By.xpath("//button[normalize-space()='允许']")).click();
    await driver.wait(
      until.elementLocated(By.xpath("//*[contains(@class,'q-message-assistant')][contains(.,'The scratch folder is gone.')]")),
      kWaitMs,
    );
    // Nothing runs while the command waits: no indicator counts beside the card.
    assert.deepEqual(view, { bottom: view.bottom, question: true, intent: true, indicators: [] });
    assert.ok(view.bottom <= 2, `the list stopped ${view.bottom} px short of its bottom`);
    assert.ok(!fs.existsSync(scratch), "the allowed command ran");
  });

  test("at 900×600 a long command opened in full leaves the request and the last message in view", async () => {
    const { driver } = window;
    await settleWindow(driver, 900, 600);
    const composer = await driver.findElement(By.css('textarea[aria-label="输入消息"]'));
    await composer.sendKeys("tidy the logs", Key.ENTER);
    const toggle = await driver.wait(
      until.elementLocated(
        By.xpath("//*[@role='alertdialog'][@aria-label='智能体请求执行敏感命令']//button[normalize-space()='展开完整命令']"),
      ),
      kWaitMs,
      "the request's 展开完整命令",
    );
    await toggle.click();
    await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='收起']")), kWaitMs);
    await driver.executeAsyncScript(kScrollStill);
    const view = await driver.executeScript(`
      const list = document.querySelector(".q-chat-messages .q-message-list");
      const bounds = list.getBoundingClientRect();
      const inView = (el) => {
        if (!el) return "missing";
        const rect = el.getBoundingClientRect();
        return rect.top >= bounds.top - 1 && rect.bottom <= bounds.bottom + 1;
      };
      const card = document.querySelector('[role="alertdialog"]');
      const box = card.getBoundingClientRect();
      return {
        question: inView([...list.querySelectorAll(".q-message-user")].findLast((el) => el.textContent.includes("tidy the logs"))),
        intent: inView([...list.querySelectorAll(".q-live-reply p")].find((el) => el.textContent.includes("I will tidy"))),
        card: box.top >= 0 && box.bottom <= window.innerHeight,
        buttons: [...card.querySelectorAll("button")].every((b) => {
          const r = b.getBoundingClientRect();
          return r.top >= box.top && r.bottom <= box.bottom;
        }),
      };`);
    await saveShownPage(driver, path.join(shotDir, "window-permission-card-long-900x600.png"));
    await driver.findElement(By.xpath("//button[normalize-space()='拒绝']")).click();
    await driver.wait(
      until.elementLocated(By.xpath("//*[contains(@class,'q-message-assistant')][contains(.,'The logs stay as they are.')]")),
      kWaitMs,
    );
    await settleWindow(driver, 1280, 800);
    assert.deepEqual(view, { question: true, intent: true, card: true, buttons: true });
  });

  test("代码 from the mode menu shows the task panel and the next request holds code mode's block", async () => {
    const { driver } = window;
    await driver.findElement(By.css('button[aria-label^="模式："]')).click();
    const code = await driver.wait(
      until.elementLocated(By.xpath("//*[@role='menu'][@aria-label='模式']//button[starts-with(normalize-space(),'代码')]")),
      kWaitMs,
      "the mode menu's 代码 row",
    );
    await code.click();
    await driver.wait(until.elementLocated(By.css('[aria-label="任务面板"]')), kWaitMs, "the task panel");
    const composer = await driver.findElement(By.css('textarea[aria-label="输入消息"]'));
    // The microphone's text is still in the input: it goes as React's own change would.
    await driver.executeScript(
      `const area = arguments[0];
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, "");
       area.dispatchEvent(new Event("input", { bubbles: true }));`,
      composer,
    );
    await composer.sendKeys("write a function", Key.ENTER);
    await driver.wait(async () => {
      const runs = (await window.server.requests()).filter(
        (r) => r.path === "/api/inference/chat" && r.body.includes(userTurn("write a function")) && r.body.includes('"tools":'),
      );
      return runs.length > 0 && runs[0].body.includes("<code_engineering_mode>");
    }, kWaitMs, "a model request of code mode");
    await driver.wait(
      until.elementLocated(By.xpath("//*[contains(@class,'q-message-user')][contains(.,'write a function')]")),
      kWaitMs,
      "the sent message",
    );
    await driver.wait(
      until.elementLocated(By.xpath("//*[contains(@class,'q-message-assistant')][contains(.,'Done.')]")),
      kWaitMs,
      "the answer",
    );
    await saveShownPage(driver, path.join(shotDir, "window-code-mode.png"));
  });

  test("a command that exits with 1 is a failed step naming its code, also after a reload; while the reply streams the composer waits", async () => {
    const { driver } = window;
    await driver.wait(until.elementLocated(By.css('button[aria-label="发送"]')), kWaitMs);
    const composer = await driver.findElement(By.css('textarea[aria-label="输入消息"]'));
    await composer.sendKeys("check the folder", Key.ENTER);
    const step = By.xpath(`//*[contains(@class,'q-step')][@data-outcome][contains(.,'${kFailingCommand}')]`);
    const label = async () =>
      driver.executeScript(
        `const row = [...document.querySelectorAll(".q-live-reply .q-step, .q-message-assistant .q-step")]
           .find((el) => el.textContent.includes(arguments[0]));
         return row ? [row.dataset.outcome, row.querySelector(".q-step-label").textContent,
           !!row.querySelector(".q-step-failed"), !!row.querySelector(".q-step-check")] : null;`,
        kFailingCommand,
      );
    await driver.wait(async () => (await label())?.[0] === "failed", kWaitMs, "the live step reads as failed");
    assert.deepEqual(await label(), ["failed", "命令失败（退出码 1）", true, false]);
    // While the answer is held, a typed text waits beside 停止 with the greyed send button.
    await composer.sendKeys("the next question", Key.ENTER);
    const waiting = await driver.findElement(By.css('button[aria-label="等待回复完成"]'));
    assert.equal(await waiting.isEnabled(), false);
    await driver.findElement(By.css('button[aria-label="停止"]'));
    await saveShownPage(driver, path.join(shotDir, "window-failed-command.png"));
    await window.server.release("fail-seen");
    await window.server.release("fail-end");
    await driver.wait(until.elementLocated(By.css('button[aria-label="发送"]')), kWaitMs);
    assert.equal(await composer.getAttribute("value"), "the next question");
    await driver.findElement(step);
    assert.deepEqual(await label(), ["failed", "命令失败（退出码 1）", true, false]);
    await driver.executeScript(
      `const area = arguments[0];
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, "");
       area.dispatchEvent(new Event("input", { bubbles: true }));`,
      composer,
    );
    // After a reload the stored step reads the same.
    await driver.navigate().refresh();
    await driver.wait(until.elementLocated(step), kWaitMs);
    assert.deepEqual(await label(), ["failed", "命令失败（退出码 1）", true, false]);
  });

  test("停止 closes the account server's stream long before the reply would end; the page then shows the row the run stored", async (t) => {
    const { driver } = window;
    await driver.wait(until.elementLocated(By.css('button[aria-label="发送"]')), kWaitMs);
    const live = async () => piecesShown(await driver.executeScript(kLiveText));
    const lastShown = () => driver.executeScript(kLastAnswerText);
    const composer = await driver.findElement(By.css('textarea[aria-label="输入消息"]'));
    await composer.sendKeys(kStoryQuestion, Key.ENTER);
    await driver.wait(async () => (await live()) >= 5, kWaitMs, "five pieces shown");
    const seen = await live();
    const stop = await driver.findElement(By.css('button[aria-label="停止"]'));
    const clickedAt = Date.now();
    await stop.click();
    const [request] = await window.server.waitForRequests((r) => isStoryRequest(r) && r.stream_end, 1, "the story's stream to end");
    let stored = null;
    await driver.wait(async () => {
      for (const chat of (await invoke(driver, "list_chats")).ok) {
        const rows = (await invoke(driver, "get_chat_messages", { id: chat.id })).ok;
        if (rows.some((row) => row.parts.includes(kStoryQuestion))) stored = lastAnswer(rows);
      }
      return stored !== null;
    }, kWaitMs, "the stopped answer stored");
    const compact = (shown) => (shown ?? "").replace(/\s+/g, "");
    // The page shows the stored row once the run has ended; a mismatch is reported in full below.
    await driver
      .wait(async () => compact(await lastShown()) === compact(stored), kWaitMs, "the page showing the stored answer")
      .catch(() => {});
    t.diagnostic(checkStop({ request, clickedAt, stored, shown: (await lastShown()) ?? "", seen }));
    await driver.wait(until.elementLocated(By.xpath("//*[normalize-space()='Quenlow 的回复已被你终止']")), kWaitMs);
    await saveShownPage(driver, path.join(shotDir, "window-stopped.png"));
  });
});
