// The conversation view against the program's browser bridge, with the scripted fake as the
// account server: the permission card keeps the last message and the agent's intent in view (at
// 900×600 with the task monitor open as well, and with a long command opened in full, which
// scrolls inside the card) and stands alone while the command waits (the
// thinking indicator comes back once it is allowed); a question with a picture sent while the new
// chat is on its way goes into that chat and is answered there; the caret after a skill chip in the composer
// is drawn where the visible text ends; the sign-in page's 取消 uses the page's font; the message
// centre's badges read at 4.5:1 in every theme; a stopped reply's notice carries its icon; a stop
// closes the account server's stream long before the reply would end and the page shows the row
// the run stored.
// Screenshots at 900×600 and 2560×1440.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import {
  accountRoutes,
  finish,
  gatedSse,
  inference,
  sse,
  text,
  toolCall,
  toolTurn,
  userTurn,
} from "./account_script.mjs";
import { checkContrast } from "./contrast_check.mjs";
import { kShotDir, kViewport, withPage } from "./harness.mjs";
import { kDotPng } from "./picture_fixture.mjs";
import {
  checkStop,
  isStoryRequest,
  kLastAnswerText,
  kLiveText,
  kStoryQuestion,
  lastAnswer,
  piecesShown,
  storyRoute,
} from "./stopped_stream.mjs";
import { until } from "./until.mjs";

const kTestTimeoutMs = 180_000;
const kSizes = [
  [900, 600],
  [2560, 1440],
];
const kThemes = ["light", "dark", "style-pink", "style-purple", "style-blue", "style-green", "style-parchment"];

// A command of many lines, which the card starts collapsed.
const kLongCommand = Array.from({ length: 14 }, (_, i) => `rm -rf /var/tmp/quenlow-logs/${i + 1}`).join("\n");

// A report long enough that the conversation scrolls at every window size.
const kReport = Array.from({ length: 90 }, (_, i) => `第 ${i + 1} 行：分区、基准与索引的说明。`).join("\n");

describe("the conversation view against the program", { timeout: kTestTimeoutMs }, () => {
  // A folder the allowed command removes, and the file it then waits for, so the page is seen
  // while it runs.
  let scratch;
  let commandGo;
  const world = withPage((world) => {
    scratch = join(world.root, "scratch");
    mkdirSync(scratch);
    commandGo = join(world.root, "command-go");
    // One chat holds every turn: the fake answers the first route whose texts a request holds,
    // so the latest turn's route comes first.
    return [
      // The last turn's.
      storyRoute(),
      // The story's rest never comes: it is stopped in the middle.
      inference(
        [userTurn("tell a long story")],
        gatedSse([text("Once "), text("upon "), [text("a "), "never"], text("time "), finish()]),
      ),
      inference([toolTurn("call_rm")], sse([text("The scratch folder is gone."), finish()])),
      inference(
        [userTurn("clean up")],
        sse([
          text("I will remove the scratch folder."),
          toolCall("call_rm", "Bash", { command: `rm -rf ${scratch} && until [ -e '${commandGo}' ]; do sleep 0.05; done` }),
          finish("tool_calls"),
        ]),
      ),
      inference([toolTurn("call_logs")], sse([text("The logs stay as they are."), finish()])),
      inference(
        [userTurn("tidy the logs")],
        sse([text("I will tidy the logs."), toolCall("call_logs", "Bash", { command: kLongCommand }), finish("tool_calls")]),
      ),
      inference([userTurn("写一份报告")], sse([text(kReport), finish()])),
      // A question with a picture: its content is a list of parts, which holds the text.
      inference(["look at this"], sse([text("A dot."), finish()])),
      ...accountRoutes(),
    ];
  });

  const composer = () => world.page.getByRole("textbox", { name: "输入消息" });

  async function send(message) {
    await composer().fill(message);
    await composer().press("Enter");
  }

  async function replyEnded() {
    await world.page.getByRole("button", { name: "发送" }).waitFor();
  }

  // Resolves once the card has slid in and the list has followed the view's new height.
  async function cardSettled() {
    await world.page.evaluate(
      () =>
        new Promise((done) => {
          const list = document.querySelector(".q-chat-messages .q-message-list");
          const card = document.querySelector('[role="alertdialog"]');
          let still = 0;
          let last = "";
          const check = () => {
            const shape = `${list.scrollTop} ${list.scrollHeight} ${list.clientHeight} ${card.getBoundingClientRect().top}`;
            still = shape === last ? still + 1 : 0;
            last = shape;
            if (still >= 2) done();
            else requestAnimationFrame(check);
          };
          requestAnimationFrame(check);
        }),
    );
  }

  // What the list shows with the card open: its distance from the bottom, whether the request
  // and the agent's intent line (the last message) lie wholly in it, and whether the card lies
  // wholly in the window.
  const cardView = (request = "clean up", said = "I will remove") =>
    world.page.evaluate(
      ([request, said]) => {
        const list = document.querySelector(".q-chat-messages .q-message-list");
        const bounds = list.getBoundingClientRect();
        const inView = (el) => {
          const rect = el.getBoundingClientRect();
          return rect.top >= bounds.top - 1 && rect.bottom <= bounds.bottom + 1;
        };
        const question = [...list.querySelectorAll(".q-message-user")].findLast((el) => el.textContent.includes(request));
        const intent = [...list.querySelectorAll(".q-live-reply p")].find((el) => el.textContent.includes(said));
        const card = document.querySelector('[role="alertdialog"]').getBoundingClientRect();
        return {
          bottom: list.scrollHeight - list.scrollTop - list.clientHeight,
          height: list.clientHeight,
          question: question ? inView(question) : "missing",
          intent: intent ? inView(intent) : "missing",
          card: card.top >= 0 && card.bottom <= window.innerHeight && card.left >= 0 && card.right <= window.innerWidth,
        };
      },
      [request, said],
    );

  async function shots(name) {
    for (const [width, height] of kSizes) {
      await world.page.setViewportSize({ width, height });
      await world.page.screenshot({ path: join(kShotDir, `browser-${name}-${width}x${height}.png`) });
    }
    await world.page.setViewportSize(kViewport);
  }

  test("the sign-in page's 取消 is in the page's own font and size", async () => {
    await world.openSignInPage("/login");
    await world.page.getByRole("button", { name: "使用网页登录" }).click();
    const cancel = world.page.getByRole("button", { name: "取消" });
    await cancel.waitFor();
    await checkContrast(world.page, "the sign-in page waiting for the browser");
    const fonts = await world.page.evaluate(() => {
      const font = (el) => {
        const style = getComputedStyle(el);
        return { family: style.fontFamily, size: style.fontSize };
      };
      const ui = getComputedStyle(document.documentElement).getPropertyValue("--font-ui").trim();
      return {
        cancel: font(document.querySelector(".q-login-cancel")),
        waiting: font(document.querySelector(".q-login-waiting")),
        ui,
      };
    });
    await shots("signin-waiting");
    // The browser's sign-in came back: the page goes on to the workbench.
    await world.openLink("quenlow://auth?token=t-0&refreshToken=r-0&username=tester");
    await world.page.waitForURL(`${world.base}/app`);
    await world.page.getByText("不止聊天，搞定一切").waitFor();
    assert.deepEqual(fonts.cancel, fonts.waiting);
    assert.equal(fonts.cancel.family.replace(/\s+/g, " "), fonts.ui.replace(/\s+/g, " "));
  });

  test("the message centre's badges read at 4.5:1 or more in every theme", async () => {
    await world.page.getByRole("button", { name: "消息中心" }).click();
    const centre = world.page.getByRole("dialog", { name: "消息中心" });
    await centre.getByText("你的反馈已处理").waitFor();
    await checkContrast(world.page, "the message centre");
    const found = [];
    for (const theme of kThemes) {
      const ratios = await world.page.evaluate(
        ([id, badges]) => {
          document.documentElement.dataset.theme = id;
          // A computed colour as [r, g, b, alpha], r, g and b from 0 to 255: "rgb(…)", "rgba(…)", or
          // "color(srgb …)" for a mixed colour.
          const parse = (value) => {
            const rgb = /^rgba?\(([\d.]+), ([\d.]+), ([\d.]+)(?:, ([\d.]+))?\)$/.exec(value);
            if (rgb) return [Number(rgb[1]), Number(rgb[2]), Number(rgb[3]), rgb[4] === undefined ? 1 : Number(rgb[4])];
            const srgb = /^color\(srgb ([\d.e-]+) ([\d.e-]+) ([\d.e-]+)(?: \/ ([\d.]+))?\)$/.exec(value);
            if (!srgb) throw new Error(`unreadable colour ${value}`);
            const alpha = srgb[4] === undefined ? 1 : Number(srgb[4]);
            return [Number(srgb[1]) * 255, Number(srgb[2]) * 255, Number(srgb[3]) * 255, alpha];
          };
          // The colour behind an element: its own and its ancestors' backgrounds laid over each other.
          const backdrop = (el) => {
            const layers = [];
            for (let at = el; at; at = at.parentElement) {
              const layer = parse(getComputedStyle(at).backgroundColor);
              layers.push(layer);
              if (layer[3] === 1) break;
            }
            let colour = [255, 255, 255];
            for (const [r, g, b, a] of layers.reverse()) colour = [r * a + colour[0] * (1 - a), g * a + colour[1] * (1 - a), b * a + colour[2] * (1 - a)];
            return colour;
          };
          const luminance = ([r, g, b]) => {
            const channel = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
            return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
          };
          const dialog = document.querySelector("[role='dialog'][aria-label='消息中心']");
          return badges.map((label) => {
            const badge = [...dialog.querySelectorAll("span")].find((el) => el.textContent === label);
            const [r, g, b, a] = parse(getComputedStyle(badge).color);
            const behind = backdrop(badge);
            const front = [r * a + behind[0] * (1 - a), g * a + behind[1] * (1 - a), b * a + behind[2] * (1 - a)];
            const [light, dark] = [luminance(front), luminance(behind)].sort((x, y) => y - x);
            return { label, ratio: (light + 0.05) / (dark + 0.05) };
          });
        },
        [theme, ["公告", "反馈回复"]],
      );
      found.push(...ratios.map(({ label, ratio }) => ({ theme, label, ratio: Number(ratio.toFixed(2)) })));
    }
    await world.page.evaluate(() => (document.documentElement.dataset.theme = "light"));
    await shots("message-centre");
    await world.page.keyboard.press("Escape");
    assert.deepEqual(found.filter((f) => f.ratio < 4.5), []);
  });

  test("with the permission card open, the request and the agent's intent stay in view; only the card shows", async () => {
    await world.openNewChat();
    await send("写一份报告");
    await world.page.getByText("第 90 行：", { exact: false }).waitFor();
    await replyEnded();
    await send("clean up");
    const card = world.page.getByRole("alertdialog", { name: "智能体请求执行敏感命令" });
    await card.waitFor();
    await cardSettled();
    const view = await cardView();
    await checkContrast(world.page, "the permission card");
    // While the command waits for the answer nothing runs: no indicator counts beside the card.
    const indicators = await world.page.locator(".q-thinking").allTextContents();
    await shots("permission-card");
    assert.ok(existsSync(scratch), "nothing runs before the answer");

    await world.page.getByRole("button", { name: "允许" }).click();
    await world.page.locator(".q-thinking").filter({ hasText: "正在执行命令" }).waitFor();
    writeFileSync(commandGo, "");
    await world.page.getByText("The scratch folder is gone.").waitFor();
    await replyEnded();
    assert.ok(!existsSync(scratch), "the allowed command ran");
    assert.deepEqual(view, { bottom: view.bottom, height: view.height, question: true, intent: true, card: true });
    assert.ok(view.bottom <= 2, `the list stopped ${view.bottom} px short of its bottom`);
    assert.deepEqual(indicators, [], "an indicator counted beside the open card");
  });

  test("at 900×600 with the task monitor open, the card and the request above it are both in view", async () => {
    await world.page.setViewportSize({ width: 900, height: 600 });
    await world.page.getByRole("complementary", { name: "任务监控" }).waitFor();
    await world.openNewChat();
    await send("写一份报告");
    await world.page.getByText("第 90 行：", { exact: false }).waitFor();
    await replyEnded();
    await send("clean up");
    await world.page.getByRole("alertdialog", { name: "智能体请求执行敏感命令" }).waitFor();
    await cardSettled();
    const view = await cardView();
    await checkContrast(world.page, "the permission card beside the task monitor");
    await world.page.screenshot({ path: join(kShotDir, "browser-permission-card-monitor-900x600.png") });
    await world.page.setViewportSize({ width: 2560, height: 1440 });
    await cardSettled();
    const wide = await cardView();
    await world.page.screenshot({ path: join(kShotDir, "browser-permission-card-monitor-2560x1440.png") });
    await world.page.setViewportSize(kViewport);

    await world.page.getByRole("button", { name: "允许" }).click();
    await world.page.getByText("The scratch folder is gone.").last().waitFor();
    await replyEnded();
    assert.ok(view.height < 200, `the list is ${view.height} px high, too high to show the case`);
    assert.deepEqual(view, { bottom: view.bottom, height: view.height, question: true, intent: true, card: true });
    // With room for the whole turn the list stands at its bottom.
    assert.deepEqual(wide, { bottom: wide.bottom, height: wide.height, question: true, intent: true, card: true });
    assert.ok(wide.bottom <= 2, `the list stopped ${wide.bottom} px short of its bottom`);
  });

  test("at 900×600 a long command opened in full leaves the request and the last message in view", async () => {
    await world.page.setViewportSize({ width: 900, height: 600 });
    await world.openNewChat();
    await send("写一份报告");
    await world.page.getByText("第 90 行：", { exact: false }).waitFor();
    await replyEnded();
    await send("tidy the logs");
    const card = world.page.getByRole("alertdialog", { name: "智能体请求执行敏感命令" });
    // The toggle is a button: the keyboard opens the command as a click does.
    await card.getByRole("button", { name: "展开完整命令" }).press("Enter");
    await card.getByRole("button", { name: "收起" }).waitFor();
    // With the task monitor open, then closed (a wider conversation), then at 2560×1440.
    const views = {};
    for (const [name, size, monitor] of [
      ["monitor", [900, 600], "收起任务监控"],
      ["wide", [900, 600], null],
      ["large", [2560, 1440], null],
    ]) {
      await world.page.setViewportSize({ width: size[0], height: size[1] });
      if (monitor) {
        await world.page.getByRole("complementary", { name: "任务监控" }).waitFor();
      } else if (await world.page.getByRole("button", { name: "收起任务监控" }).count()) {
        await world.page.getByRole("button", { name: "收起任务监控" }).click();
      }
      await cardSettled();
      const view = await cardView("tidy the logs", "I will tidy the logs.");
      views[name] = { question: view.question, intent: view.intent, card: view.card };
      // The buttons stay whole inside the card.
      views[name].buttons = await card.evaluate((el) => {
        const box = el.getBoundingClientRect();
        return [...el.querySelectorAll("button")].every((b) => {
          const r = b.getBoundingClientRect();
          return r.top >= box.top && r.bottom <= box.bottom;
        });
      });
      await world.page.screenshot({ path: join(kShotDir, `browser-permission-card-long-${name}-${size[0]}x${size[1]}.png`) });
    }
    await world.page.setViewportSize(kViewport);
    await world.page.getByRole("button", { name: "拒绝" }).click();
    await world.page.getByText("The logs stay as they are.").waitFor();
    await replyEnded();
    await world.page.getByRole("button", { name: "展开任务监控" }).click();
    const whole = { question: true, intent: true, card: true, buttons: true };
    assert.deepEqual(views, { monitor: whole, wide: whole, large: whole });
  });

  test("a question with a picture sent while the new chat is on its way is asked and answered in it", async () => {
    await world.openNewChat();
    await send("写一份报告");
    await world.page.getByText("第 90 行：", { exact: false }).waitFor();
    await replyEnded();
    const openChat = () =>
      world.page
        .locator('.q-sidebar .q-chat-item[data-active="true"]')
        .evaluateAll((items) => items[0]?.dataset.chatId ?? null);
    const before = await openChat();
    // The new chat is held on its way until the composer has taken the question.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const invokes = `${world.base}/invoke`;
    await world.page.route(invokes, async (route) => {
      if (JSON.parse(route.request().postData() ?? "{}").cmd === "create_chat") await held;
      await route.fallback();
    });
    await world.page.getByRole("button", { name: "新建任务" }).first().click();
    await world.page
      .locator(".q-composer input[type='file']")
      .setInputFiles({ name: "dot.png", mimeType: "image/png", buffer: Buffer.from(kDotPng, "base64") });
    await world.page.locator(".q-composer .q-composer-thumb").waitFor();
    await send("look at this");
    await world.page.locator(".q-composer .q-composer-thumb").waitFor({ state: "detached" });
    assert.equal(await composer().inputValue(), "");
    release();
    await world.page.unroute(invokes);

    await world.page.locator(".q-message-assistant").filter({ hasText: "A dot." }).waitFor();
    const open = await openChat();
    assert.ok(open !== null && open !== before, `the chat shown is ${open}, the one before ${before}`);
    await world.page.locator(".q-message-user").filter({ hasText: "look at this" }).locator(".q-thumb-open").waitFor();
    const asked = async (id) =>
      (await world.invoke("get_chat_messages", { id })).some((row) => row.parts.includes("look at this"));
    assert.deepEqual([await asked(before), await asked(open)], [false, true]);
    await replyEnded();
  });

  test("the caret after a skill chip stands where the visible text ends", async () => {
    await composer().fill("");
    await world.page.getByRole("button", { name: "添加上下文、技能" }).click();
    await world.page.getByRole("menuitem", { name: "技能" }).hover();
    await world.page.getByRole("menuitem", { name: "生成式 UI" }).waitFor();
    await checkContrast(world.page, "the composer's + menu with its skills");
    await world.page.getByRole("menuitem", { name: "生成式 UI" }).click();
    await composer().pressSequentially("你好");
    assert.equal(await composer().inputValue(), "@[skill:canvas] 你好");
    // The chip shows the skill's label (the installed skill's name).
    const label = world.page.locator(".q-composer-mirror .q-composer-chip-label");
    await label.waitFor();
    assert.notEqual((await label.textContent()).trim(), "");
    const at = await world.page.evaluate(() => {
      const area = document.querySelector(".q-composer-textarea");
      const mirror = document.querySelector(".q-composer-mirror");
      // Where the text area draws its caret: the same box and text up to the caret, laid out alike.
      const style = getComputedStyle(area);
      const copy = document.createElement("div");
      for (const name of [
        "boxSizing",
        "width",
        "padding",
        "border",
        "fontFamily",
        "fontSize",
        "fontWeight",
        "letterSpacing",
        "lineHeight",
        "whiteSpace",
        "overflowWrap",
        "wordBreak",
      ]) {
        copy.style[name] = style[name];
      }
      const box = area.getBoundingClientRect();
      Object.assign(copy.style, { position: "fixed", left: `${box.left}px`, top: `${box.top}px`, visibility: "hidden" });
      copy.textContent = area.value.slice(0, area.selectionEnd);
      const mark = document.createElement("span");
      mark.textContent = "\u200b";
      copy.append(mark);
      document.body.append(copy);
      const caret = mark.getBoundingClientRect();
      copy.remove();
      // Where the visible text ends: the mirror's closing zero-width space.
      const range = document.createRange();
      range.selectNodeContents(mirror.lastChild);
      const end = range.getBoundingClientRect();
      return { caret: { x: caret.left, y: caret.top }, end: { x: end.left, y: end.top } };
    });
    assert.ok(
      Math.abs(at.caret.x - at.end.x) <= 1 && Math.abs(at.caret.y - at.end.y) <= 1,
      `the caret is drawn at ${JSON.stringify(at.caret)}, the visible text ends at ${JSON.stringify(at.end)}`,
    );
    await composer().focus();
    await checkContrast(world.page, "the composer with a skill chip");
    await shots("composer-chip");
    await composer().fill("");
  });

  test("a stopped reply's notice carries its icon", async () => {
    await send("tell a long story");
    await world.page.locator(".q-live-reply").getByText("Once upon").waitFor();
    await world.page.getByRole("button", { name: "停止" }).click();
    const notice = world.page.getByText("Quenlow 的回复已被你终止");
    await notice.waitFor();
    assert.equal(await notice.locator("svg").count(), 1);
    await replyEnded();
    await checkContrast(world.page, "a stopped reply with its notice");
    await shots("interrupted");
  });

  test("停止 closes the account server's stream long before the reply would end; the page then shows the row the run stored", async (t) => {
    const live = async () => piecesShown(await world.page.evaluate(`(() => {${kLiveText}})()`));
    const lastShown = () => world.page.evaluate(`(() => {${kLastAnswerText}})()`);
    await send(kStoryQuestion);
    await until(async () => (await live()) >= 5, "five pieces shown");
    const seen = await live();
    const clickedAt = Date.now();
    await world.page.getByRole("button", { name: "停止" }).click();
    const [request] = await world.server.waitForRequests((r) => isStoryRequest(r) && r.stream_end, 1, "the story's stream to end");
    const stored = await until(async () => {
      for (const chat of await world.invoke("list_chats")) {
        const rows = await world.invoke("get_chat_messages", { id: chat.id });
        if (rows.some((row) => row.parts.includes(kStoryQuestion))) return lastAnswer(rows);
      }
      return null;
    }, "the stopped answer stored");
    const compact = (shown) => (shown ?? "").replace(/\s+/g, "");
    // The page shows the stored row once the run has ended; a mismatch is reported in full below.
    await until(async () => compact(await lastShown()) === compact(stored), "the page showing the stored answer").catch(() => {});
    t.diagnostic(checkStop({ request, clickedAt, stored, shown: (await lastShown()) ?? "", seen }));
    await world.page.getByText("Quenlow 的回复已被你终止").waitFor();
    await replyEnded();
  });
});
