// The chat workbench in Chromium against the program's browser bridge, with the scripted fake
// as the account server: signing in, a streamed reply, a reply that runs Bash, a permission
// question, stopping a slow reply, a reload, the sidebar's rename, pin and archive across a
// restart of the program, the working-folder card, the chat search, the message centre, the
// feedback dialog, the layout from 900×600 to 2560×1440, and chats switched and the page
// reloaded while an answer is held.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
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
import { checkLayout } from "./layout_check.mjs";
import { until } from "./until.mjs";

const kTestTimeoutMs = 480_000;

describe("the chat workbench in the browser", { timeout: kTestTimeoutMs }, () => {
  let scratch;
  let kept;
  // The listing command runs until this file exists, so the page is seen while it runs.
  let listingGo;
  const world = withPage((world) => {
    // A folder the dangerous command removes once the user allows it.
    scratch = join(world.root, "scratch");
    mkdirSync(scratch);
    listingGo = join(world.root, "listing-go");
    // A folder the user refuses to let the agent remove.
    kept = join(world.root, "kept");
    mkdirSync(kept);
    return [
      // Each piece waits until the page has shown the one before it.
      inference(
        [userTurn("hello")],
        gatedSse([text("Hel"), [text("lo, "), "hello-2"], [text("world!"), "hello-3"], [finish(), "hello-end"]]),
      ),
      inference([toolTurn("call_ls")], sse([text("The folder is listed."), finish()])),
      inference(
        [userTurn("list the files")],
        sse([text("Listing them."), toolCall("call_ls", "Bash", { command: listingCommand() }), finish("tool_calls")]),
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
      inference([toolTurn("call_deny")], sse([text("The notes stay."), finish()])),
      inference(
        [userTurn("remove the notes")],
        sse([
          text("I will remove the notes."),
          toolCall("call_deny", "Bash", { command: `rm -rf ${kept}` }),
          finish("tool_calls"),
        ]),
      ),
      // Two answers held in the middle while the user goes to other chats and reloads the page;
      // the later turn's request holds the earlier's text too, so its route comes first.
      inference(
        [userTurn("and again")],
        gatedSse([text("Again "), [text("held."), "again-rest"], [finish(), "again-end"]]),
      ),
      inference(
        [userTurn("hold on")],
        gatedSse([text("Held "), [text("answer."), "held-rest"], [finish(), "held-end"]]),
      ),
      // The story's rest never comes: it is stopped in the middle.
      inference(
        [userTurn("tell a long story")],
        gatedSse([text("Once "), text("upon "), [text("a "), "never"], text("time "), finish()]),
      ),
      ...accountRoutes(),
    ];
  });

  const listingCommand = () => `until [ -e '${listingGo}' ]; do sleep 0.05; done; echo listed`;
  const composer = () => world.page.getByRole("textbox", { name: "输入消息" });
  const sidebarItems = () => world.page.locator(".q-sidebar .q-chat-item");
  const chatItem = (id) => world.page.locator(`.q-sidebar .q-chat-item[data-chat-id="${id}"]`);

  // The id of the chat whose first message is `message`, as the back end stores it.
  async function chatWith(message) {
    for (const chat of await world.invoke("list_chats")) {
      const rows = await world.invoke("get_chat_messages", { id: chat.id });
      if (rows[0]?.parts.includes(JSON.stringify(message))) return chat.id;
    }
    throw new Error(`no chat begins with ${message}`);
  }

  async function send(message) {
    await composer().fill(message);
    await composer().press("Enter");
  }

  // "新建任务", once the new chat is the one shown (an empty chat before it shows the same welcome).
  async function newChat() {
    await world.openNewChat();
    await world.page.getByText("不止聊天，搞定一切").waitFor();
  }

  // The texts of a chat's stored user messages, in order.
  async function storedQuestions(id) {
    const rows = await world.invoke("get_chat_messages", { id });
    return rows
      .filter((row) => row.role === "user")
      .map((row) =>
        JSON.parse(row.parts)
          .filter((part) => part.type === "text")
          .map((part) => part.text)
          .join(""),
      );
  }

  // The user messages the conversation shows, in order.
  const shownQuestions = () =>
    world.page.locator(".q-chat-messages .q-user-bubble").evaluateAll((bubbles) => bubbles.map((b) => b.textContent.trim()));

  // Opens the chat `id` from the sidebar and waits until it shows its own stored questions.
  async function openChat(id) {
    await chatItem(id).locator(".q-chat-item-main").click();
    const want = await storedQuestions(id);
    await world.page.waitForFunction(
      (expected) =>
        JSON.stringify(
          [...document.querySelectorAll(".q-chat-messages .q-user-bubble")].map((b) => b.textContent.trim()),
        ) === expected,
      JSON.stringify(want),
    );
  }

  // Assistant rows of the open conversation that hold `text`.
  const answers = (text) => world.page.locator(".q-chat-messages .q-message-row .q-message-assistant").filter({ hasText: text });

  // Waits until the reply has ended: the send button is back.
  async function replyEnded() {
    await world.page.getByRole("button", { name: "发送" }).waitFor();
  }

  test("sign in: the return link signs in and the workbench shows the welcome view", async () => {
    await world.signIn();
    await world.page.getByText("不止聊天，搞定一切").waitFor();
    await world.page.getByText("tester", { exact: true }).waitFor();
    await checkContrast(world.page, "the welcome view");
    // The model list was refused once as expired: the page refreshed its token and asked again.
    await world.page.locator(".q-agent-button").filter({ hasText: "小Q" }).waitFor();
    const requests = await world.server.requests();
    const paths = requests.filter((r) => r.method !== "OPTIONS").map((r) => `${r.method} ${r.path}`);
    assert.ok(paths.includes("POST /api/auth/refresh"), paths.join("\n"));
    assert.equal(paths.filter((p) => p === "GET /api/models").length, 2);
    // The chat answers with the built-in agent's own model, which the page stores as the default.
    await until(async () => (await world.invoke("get_setting", { key: "default_model" })) === "auto", "the chat's model");
  });

  test("new chat, hello and Enter: three chunks arrive live and the final text stays", async () => {
    await newChat();
    // Every text the live reply shows while it streams.
    await world.page.evaluate(() => {
      window.__liveTexts = [];
      const observer = new MutationObserver(() => {
        const live = document.querySelector(".q-live-reply .q-streaming-text");
        const seen = live?.textContent ?? null;
        if (seen !== null && seen !== window.__liveTexts.at(-1)) window.__liveTexts.push(seen);
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await send("hello");
    await world.page.locator(".q-message-user").filter({ hasText: "hello" }).waitFor();
    await world.page.getByRole("button", { name: "停止" }).waitFor();
    const shown = (seen) => world.page.waitForFunction((t) => window.__liveTexts.includes(t), seen);
    await shown("Hel");
    await checkContrast(world.page, "a reply streaming");
    await world.server.release("hello-2");
    await shown("Hello, ");
    await world.server.release("hello-3");
    await shown("Hello, world!");
    await world.server.release("hello-end");
    await replyEnded();
    const live = await world.page.evaluate(() => window.__liveTexts.filter((t) => t !== ""));
    assert.deepEqual(
      [...new Set(live)].filter((t) => ["Hel", "Hello, ", "Hello, world!"].includes(t)),
      ["Hel", "Hello, ", "Hello, world!"],
      `the live reply showed ${JSON.stringify(live)}`,
    );
    await world.page.locator(".q-live-reply").waitFor({ state: "detached" });
    await world.page.locator(".q-message-assistant").filter({ hasText: "Hello, world!" }).waitFor();
    // The built-in agent's own model, 自动驾驶, which its picker names.
    const sent = (await world.server.requests()).filter((r) => r.path === "/api/inference/chat");
    assert.equal(JSON.parse(sent.at(-1).body).model, "auto");
  });

  test("a reply that runs Bash shows 正在执行命令, then 已执行命令", async () => {
    await newChat();
    await send("list the files");
    await world.page.locator(".q-live-reply").getByText("正在执行命令").waitFor();
    await world.page.locator(".q-thinking").filter({ hasText: "正在执行命令" }).waitFor();
    await checkContrast(world.page, "a running command with the thinking indicator");
    writeFileSync(listingGo, "");
    await world.page.getByText("已执行命令").first().waitFor();
    await world.page.getByText("The folder is listed.").waitFor();
    await replyEnded();
    const step = world.page.locator(".q-message-assistant .q-step-row").filter({ hasText: "已执行命令" });
    assert.ok((await step.textContent()).includes(listingCommand()), await step.textContent());
    await step.click();
    await world.page.locator(".q-message-assistant .q-step-response").waitFor();
    await checkContrast(world.page, "a stored reply with an opened command step");
  });

  test("a dangerous command asks first, and 允许 lets the run finish", async () => {
    await newChat();
    await send("clean up");
    const card = world.page.getByRole("alertdialog", { name: "智能体请求执行敏感命令" });
    await card.waitFor();
    assert.match(await card.textContent(), new RegExp(`rm -rf ${scratch}`));
    assert.match(await card.textContent(), /I will remove the scratch folder\./);
    assert.ok(existsSync(scratch), "nothing runs before the answer");
    await world.page.getByRole("button", { name: "允许" }).click();
    await world.page.getByText("The scratch folder is gone.").waitFor();
    await replyEnded();
    await card.waitFor({ state: "detached" });
    assert.ok(!existsSync(scratch), "the allowed command ran");
  });

  test("a refused command shows 已拒绝执行命令 with its own mark, before and after a reload", async () => {
    await newChat();
    await send("remove the notes");
    const card = world.page.getByRole("alertdialog", { name: "智能体请求执行敏感命令" });
    await card.waitFor();
    await world.page.getByRole("button", { name: "拒绝" }).click();
    await world.page.getByText("The notes stay.").waitFor();
    await replyEnded();
    assert.ok(existsSync(kept), "the refused command did not run");
    const step = world.page.locator(".q-message-assistant .q-step").filter({ hasText: `rm -rf ${kept}` });
    await step.waitFor();
    assert.equal(await step.getAttribute("data-outcome"), "refused");
    assert.match(await step.locator(".q-step-label").textContent(), /^已拒绝执行命令$/);
    assert.equal(await step.locator(".q-step-refused").count(), 1);
    assert.equal(await step.locator(".q-step-check").count(), 0);
    await step.locator(".q-step-row").click();
    assert.match(await step.locator(".q-step-response").textContent(), /Response \(error\)用户拒绝执行该命令/);
    await checkContrast(world.page, "a refused command's step, opened");
    await world.page.screenshot({ path: join(kShotDir, "browser-refused-step.png") });
    // The stored row reads the same after a reload.
    const refused = await chatWith("remove the notes");
    await world.page.reload();
    await openChat(refused);
    const stored = world.page.locator(".q-message-assistant .q-step").filter({ hasText: `rm -rf ${kept}` });
    await stored.waitFor();
    assert.equal(await stored.getAttribute("data-outcome"), "refused");
    assert.equal(await stored.locator(".q-step-label").textContent(), "已拒绝执行命令");
  });

  test("停止 during a slow reply keeps what came, marked [Interrupted]", async () => {
    // Chat times are stored in whole seconds: made in a later second than the chats before it,
    // this chat is the newest one, the one a reload opens.
    const second = Math.floor(Date.now() / 1000);
    await until(() => Math.floor(Date.now() / 1000) > second, "the clock's next second");
    await newChat();
    await send("tell a long story");
    await world.page.locator(".q-live-reply").getByText("Once upon").waitFor();
    await world.page.getByRole("button", { name: "停止" }).click();
    const kept = world.page.locator(".q-message-assistant").filter({ hasText: "[Interrupted]" });
    await kept.waitFor();
    assert.match(await kept.textContent(), /Once upon/);
    await world.page.getByText("Quenlow 的回复已被你终止").waitFor();
    await replyEnded();
    await checkContrast(world.page, "a stopped reply with its notice");
  });

  test("a reload shows the stored messages", async () => {
    await world.page.reload();
    // The latest chat opens again, as stored: the stopped reply keeps its mark.
    await world.page.locator(".q-message-user").filter({ hasText: "tell a long story" }).waitFor();
    await world.page.locator(".q-message-assistant").filter({ hasText: "[Interrupted]" }).waitFor();
    // The first chat, found by its id: chats made within one second of each other may be listed
    // in either order. Its reply was stored whole.
    await chatItem(await chatWith("hello")).locator(".q-chat-item-main").click();
    await world.page.locator(".q-message-user").filter({ hasText: "hello" }).waitFor();
    await world.page.locator(".q-message-assistant").filter({ hasText: "Hello, world!" }).waitFor();
  });

  test("rename, pin and archive in the sidebar survive a restart of the program", async () => {
    const first = chatItem(await chatWith("hello"));
    await first.hover();
    await first.getByRole("button", { name: "更多操作" }).click();
    await world.page.getByRole("menuitem", { name: "重命名" }).waitFor();
    await checkContrast(world.page, "a chat's menu in the sidebar");
    await world.page.getByRole("menuitem", { name: "重命名" }).click();
    const field = world.page.getByRole("textbox", { name: "重命名" });
    await field.fill("问候");
    await field.press("Enter");
    await world.page.locator(".q-sidebar .q-chat-item-title", { hasText: "问候" }).waitFor();

    const renamed = world.page.locator(".q-sidebar .q-chat-item").filter({ hasText: "问候" });
    await renamed.hover();
    await renamed.getByRole("button", { name: "更多操作" }).click();
    await world.page.getByRole("menuitem", { name: "置顶" }).click();
    await world.page.locator('.q-sidebar-section[data-kind="pinned"]').filter({ hasText: "问候" }).waitFor();

    // The chat that ran the listing goes to the archive and leaves the list.
    const before = await sidebarItems().count();
    const listing = chatItem(await chatWith("list the files"));
    await listing.locator(".q-chat-item-main").click();
    await world.page.getByText("The folder is listed.").waitFor();
    await listing.hover();
    await listing.getByRole("button", { name: "更多操作" }).click();
    await world.page.getByRole("menuitem", { name: "归档" }).click();
    await world.page.waitForFunction((n) => document.querySelectorAll(".q-sidebar .q-chat-item").length === n - 1, before);
    await world.page.getByText("不止聊天，搞定一切").waitFor();

    await world.restartProgram();
    // The new program prints a new address token: the page opens afresh with it (a change of
    // the fragment alone would keep the old page and its old token).
    await world.page.goto("about:blank");
    await world.page.goto(`${world.base}/app#quenlow-token=${world.token}`);
    const pinned = world.page.locator('.q-sidebar-section[data-kind="pinned"]');
    await pinned.filter({ hasText: "问候" }).waitFor();
    assert.equal(await sidebarItems().count(), before - 1);
    const titles = await world.page.locator(".q-sidebar .q-chat-item-title").allTextContents();
    assert.equal(titles.filter((t) => t === "问候").length, 1);
    const chats = await world.invoke("list_chats");
    assert.deepEqual(
      chats.filter((c) => c.archived).map((c) => c.id).length,
      1,
      "one chat is archived in the database",
    );
    await pinned.locator(".q-chat-item-main").click();
    await world.page.locator(".q-message-assistant").filter({ hasText: "Hello, world!" }).waitFor();
    assert.equal(await world.page.locator(".q-chat-title").textContent(), "问候");
  });

  const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

  test("the folder card gives the open chat a recent folder, which the back end binds; a removed folder shows 目录已失效", async () => {
    const project = join(world.root, "project");
    mkdirSync(project);
    writeFileSync(join(project, "notes.md"), "# notes\n");
    await world.page.evaluate((path) => localStorage.setItem("quenlow_recent_workspaces", JSON.stringify([path])), project);
    const chatId = await chatWith("hello");
    const workDir = async () => (await world.invoke("list_chats")).find((c) => c.id === chatId).work_dir;

    await world.page.getByTitle("点击选择工作目录").click();
    const card = world.page.getByRole("dialog", { name: "工作区" });
    await card.getByText("还没有工作区").waitFor();
    // At the window's foot the card opens above the button, inside the window.
    const box = await card.boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= 800, `the card lies at ${box.y}..${box.y + box.height}`);
    await world.page.screenshot({ path: join(kShotDir, "browser-folder-card.png") });
    await checkContrast(world.page, "the working-folder card");
    await card.getByRole("button", { name: project }).click();
    await world.page.locator(".q-folder-path", { hasText: project }).waitFor();
    await until(async () => (await workDir()) === project, "the chat's folder is stored");
    assert.equal(await world.invoke("get_setting", { key: "workspace_dir" }), project);
    // The binding runs after the answer and makes its folders with their parents, so the folder
    // is removed only once it has ended.
    await world.program.waitFor("errors", new RegExp(`workspace bound: ${escapeRegExp(project)}\n`));
    assert.ok(existsSync(join(project, ".quenlow", "conversations")));

    // Removed while the window was elsewhere: the mark shows when the window has focus again.
    rmSync(project, { recursive: true });
    await world.page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await world.page.locator(".q-folder-status", { hasText: "目录已失效" }).waitFor();
    await world.page.getByTitle("点击切换工作目录").click();
    await card.getByText("目录不存在（已被删除或移动），请重新选择").waitFor();
    await checkContrast(world.page, "the working-folder card of a removed folder");
    await card.getByRole("button", { name: "清除工作文件夹" }).click();
    await world.page.getByTitle("点击选择工作目录").waitFor();
    await until(async () => (await workDir()) === "", "the chat's folder is cleared");
  });

  test("the title bar's search finds a chat by its title and opens it", async () => {
    await sidebarItems().first().locator(".q-chat-item-main").click();
    await world.page.getByRole("button", { name: "搜索所有对话" }).click();
    const field = world.page.getByPlaceholder("搜索对话");
    await field.fill("  问");
    await world.page.getByRole("option", { name: "问候" }).waitFor();
    await checkContrast(world.page, "the chat search");
    await world.page.getByRole("option", { name: "问候" }).click();
    await world.page.locator(".q-message-assistant").filter({ hasText: "Hello, world!" }).waitFor();
    assert.equal(await world.page.locator(".q-chat-title").textContent(), "问候");
    await world.page.getByRole("dialog", { name: "搜索所有对话" }).waitFor({ state: "detached" });
  });

  test("the message centre lists the server's notifications and marks them read", async () => {
    await world.page.getByRole("button", { name: "消息中心" }).click();
    const centre = world.page.getByRole("dialog", { name: "消息中心" });
    await centre.getByText("你的反馈已处理").waitFor();
    assert.match(await centre.textContent(), /反馈回复.*你的反馈已处理.*谢谢反馈，\n已在新版本修复。.*公告.*新版本上线/s);
    assert.equal(await centre.getByLabel("未读").count(), 1);
    await centre.getByRole("button", { name: "全部已读" }).click();
    await until(async () => (await centre.getByLabel("未读").count()) === 0, "every notification reads as read");
    const paths = (await world.server.requests()).map((r) => `${r.method} ${r.path}`);
    assert.ok(paths.includes("POST /api/notifications/read-all"), paths.join("\n"));
    await world.page.keyboard.press("Escape");
    await centre.waitFor({ state: "detached" });
  });

  test("the feedback dialog sends a screenshot of the chat column with the description and the conversation", async () => {
    await world.page.locator(".q-titlebar").getByRole("button", { name: "问题反馈" }).click();
    const dialog = world.page.getByRole("dialog", { name: "问题反馈" });
    const shot = dialog.getByAltText("页面截图预览");
    await shot.waitFor();
    const png = Buffer.from((await shot.getAttribute("src")).replace(/^data:image\/png;base64,/, ""), "base64");
    assert.equal(png.subarray(1, 4).toString(), "PNG");
    // The column drawn at 0.6 of its size.
    const column = await world.page.locator("#chat-main-column").boundingBox();
    assert.ok(Math.abs(png.readUInt32BE(16) - column.width * 0.6) <= 2, `a ${png.readUInt32BE(16)} px wide shot`);
    await dialog.getByPlaceholder("请描述你遇到的问题或建议...").fill("  停止按钮有时没反应 ");
    await world.page.screenshot({ path: join(kShotDir, "browser-feedback.png") });
    await checkContrast(world.page, "the feedback dialog");
    await dialog.getByRole("button", { name: "提交反馈" }).click();
    await dialog.getByText("感谢你的反馈！").waitFor();
    await checkContrast(world.page, "the feedback dialog's thanks");
    const sent = (await world.server.requests()).filter((r) => r.method === "POST" && r.path === "/api/feedback");
    assert.equal(sent.length, 1);
    const body = JSON.parse(sent[0].body);
    assert.equal(body.title, "[问候] 用户反馈");
    assert.equal(body.content, "停止按钮有时没反应");
    assert.equal(body.category, "bug");
    assert.ok(body.screenshot.startsWith("data:image/png;base64,"));
    assert.equal(JSON.parse(body.deviceInfo).appName, "Quenlow Desktop");
    assert.match(body.conversationContext, /Hello, world!/);
    await dialog.getByRole("button", { name: "关闭" }).last().click();
    await dialog.waitFor({ state: "detached" });
  });

  test("the layout holds from 900×600 to 2560×1440", async () => {
    for (const [width, height] of [
      [900, 600],
      [1280, 800],
      [2560, 1440],
    ]) {
      const problems = await checkLayout(world.page, width, height, join(kShotDir, `browser-chat-${width}x${height}.png`));
      assert.deepEqual(problems, [], `at ${width}×${height}`);
    }
    // The welcome view and an open permission card at the smallest size.
    await newChat();
    assert.deepEqual(await checkLayout(world.page, 900, 600, join(kShotDir, "browser-welcome-900x600.png")), []);
    await world.page.setViewportSize(kViewport);
  });

  test("switching chats and reloading while an answer is held: every chat shows its own messages", async () => {
    const live = world.page.locator(".q-live-reply");
    await send("hold on");
    await live.getByText("Held").waitFor();
    const held = await chatWith("hold on");
    const hello = await chatWith("hello");

    // Away while the answer is held: the other chat shows only its own messages and no live reply.
    await openChat(hello);
    assert.equal(await live.count(), 0);
    await answers("Hello, world!").waitFor();
    // The answer goes on meanwhile; back in its chat it is live with what came.
    await world.server.release("held-rest");
    await openChat(held);
    await live.getByText("Held answer.").waitFor();
    // It ends in its own chat: its message takes the live reply's place, once.
    await world.server.release("held-end");
    await replyEnded();
    await live.waitFor({ state: "detached" });
    await answers("Held answer.").waitFor();
    assert.equal(await answers("Held answer.").count(), 1);
    assert.deepEqual(await shownQuestions(), ["hold on"]);

    // The next answer is held while the user is in another chat, and the page reloads.
    await send("and again");
    await live.getByText("Again").waitFor();
    await openChat(hello);
    await world.server.release("again-rest");
    await world.page.reload();
    await chatItem(held).waitFor();
    const open = (await world.invoke("list_chats")).filter((chat) => !chat.archived).map((chat) => chat.id);
    assert.ok(open.includes(held) && open.includes(hello), open.join(" "));
    for (const id of open) await openChat(id);
    await openChat(hello);

    // The held answer ends while another chat is open: it is stored in its chat and lands there only.
    await world.server.release("again-end");
    await until(
      async () => (await world.invoke("get_chat_messages", { id: held })).some((row) => row.parts.includes("Again held.")),
      "the held answer is stored",
    );
    assert.deepEqual(await shownQuestions(), await storedQuestions(hello));
    assert.equal(await answers("held.").count(), 0);
    await openChat(held);
    await answers("Again held.").waitFor();
    assert.equal(await answers("Again held.").count(), 1);
    assert.equal(await answers("Held answer.").count(), 1);
    assert.deepEqual(await shownQuestions(), ["hold on", "and again"]);
  });
});
