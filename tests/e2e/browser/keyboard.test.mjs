// The window as a keyboard user finds it, in Chromium against the program's browser bridge with
// the scripted fake as the account server. Every dialog and panel that opens over a page, opened
// from the keyboard, takes the focus, keeps it through 40 Tabs and 40 Shift+Tabs, closes on
// Escape (asking first where closing drops what was written) and gives the focus back to what
// opened it. Every kind of control shows a focus mark of 3:1 or more against what it covers, in
// every colour theme, measured on the screen; a switch's knob stands at 3:1 on its track.
import assert from "node:assert/strict";
import { join } from "node:path";
import { before, describe, test } from "node:test";
import {
  accountRoutes,
  companyEvents,
  finish,
  inference,
  json,
  kCors,
  pageRoute,
  sse,
  text,
  toolCall,
  toolTurn,
  userTurn,
} from "./account_script.mjs";
import { kActiveCompany, kDraft } from "./company_fixtures.mjs";
import { checkContrast } from "./contrast_check.mjs";
import { checkFocusRings, checkSwitchKnob } from "./focus_check.mjs";
import { kShotDir, kViewport, withPage } from "./harness.mjs";
import { settlePage } from "./layout_check.mjs";
import { kDotPng } from "./picture_fixture.mjs";

const kTestTimeoutMs = 480_000;
const kTabs = 40;
const kAgent = "builtin-xiaoq";

const kSizes = [
  [900, 600],
  [2560, 1440],
];

// Screenshots of `page` as it stands at 900×600 and 2560×1440, back at the suite's size after,
// once the page has taken it (a picker opened before would be closed by the new size).
async function shots(page, name) {
  for (const [width, height] of kSizes) {
    await page.setViewportSize({ width, height });
    await page.screenshot({ path: join(kShotDir, `browser-${name}-${width}x${height}.png`) });
  }
  await settlePage(page, kViewport.width, kViewport.height);
}

// Sends a picture from the composer with a line of text, as a user attaching one does: once the
// composer shows it (the picture is read after it is chosen; a send before goes without it).
async function sendPicture(page) {
  await page
    .locator(".q-composer input[type='file']")
    .setInputFiles({ name: "dot.png", mimeType: "image/png", buffer: Buffer.from(kDotPng, "base64") });
  await page.locator(".q-composer .q-composer-thumb").waitFor();
  const composer = page.getByRole("textbox", { name: "输入消息" });
  await composer.fill("look at this");
  await composer.press("Enter");
}

const routes = () => [
  inference([toolTurn("call_echo")], sse([text("See [the docs](https://example.com/docs)."), finish()])),
  inference(["look at this"], sse([text("A dot."), finish()])),
  inference(
    [userTurn("show me around")],
    sse([text("Looking."), toolCall("call_echo", "Bash", { command: "echo around" }), finish("tool_calls")]),
  ),
  ...pageRoute("GET", "/api/company", [json([kDraft, kActiveCompany])]),
  ...pageRoute("GET", "/api/company/c2", [json({ ...kActiveCompany, phases: [], logs: [] })]),
  {
    method: "GET",
    path: "/api/company/c2/sse",
    responses: [companyEvents([])],
  },
  ...pageRoute("GET", "/api/workflow", [{ headers: kCors, workflow_store: "list" }]),
  ...accountRoutes(),
];

describe("the window as a keyboard user finds it", { timeout: kTestTimeoutMs }, () => {
  const world = withPage(routes, { signIn: true });
  const page = () => world.page;

  // The route as the router meets it from a link: a history entry and its popstate.
  async function visit(path) {
    await page().evaluate((to) => {
      history.pushState({}, "", to);
      window.dispatchEvent(new PopStateEvent("popstate"));
    }, path);
    await page().waitForURL(`${world.base}${path}`);
  }

  const focusInside = (dialog) => dialog.evaluate((element) => element.contains(document.activeElement));
  const holdsFocus = (locator) => locator.evaluate((element) => element === document.activeElement);
  const focused = () =>
    page().evaluate(() => {
      const element = document.activeElement;
      return element
        ? `${element.tagName.toLowerCase()}[${element.getAttribute("aria-label") ?? element.textContent?.trim().slice(0, 20)}]`
        : "nothing";
    });

  // Opens `dialog` from `opener` by the keyboard (the focus on it, then Enter), checks that the
  // focus is inside, stays inside with the keyboard's mark through 40 Tabs and 40 Shift+Tabs, and
  // that Escape closes it
  // and gives the focus back to `back` (the opener unless said).
  async function walk(name, opener, dialog, { back = opener, open = async () => {} } = {}) {
    await opener.focus();
    await page().keyboard.press("Enter");
    await open();
    await dialog.waitFor();
    try {
      await page().waitForFunction(
        (element) => element.contains(document.activeElement),
        await dialog.elementHandle(),
      );
    } catch (error) {
      // Where the focus is instead, with the elements around it.
      const where = await page().evaluate(() => {
        const path = [];
        for (let e = document.activeElement; e; e = e.parentElement) path.push(`${e.tagName}.${e.className}`);
        return path.join(" < ");
      });
      throw new Error(`${name}: the focus did not come inside; it is on ${await focused()} (${where})`, {
        cause: error,
      });
    }
    for (const key of ["Tab", "Shift+Tab"]) {
      for (let i = 0; i < kTabs; i++) {
        await page().keyboard.press(key);
        assert.ok(
          await focusInside(dialog),
          `${name}: ${key} ${i + 1} left the dialog for ${await focused()}`,
        );
        assert.ok(
          await page().evaluate(() => document.activeElement.matches(":focus-visible")),
          `${name}: after ${key} ${i + 1} ${await focused()} shows no keyboard mark`,
        );
      }
    }
    await page().keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.ok(await holdsFocus(back), `${name}: after Escape the focus is on ${await focused()}`);
  }

  test("the chat page's dialogs and panels keep the focus and give it back", async () => {
    const bar = page().locator(".q-titlebar");
    await walk("the update panel", bar.getByTitle("检查更新"), page().getByRole("dialog", { name: "更新" }));
    await walk(
      "the chat search",
      bar.getByRole("button", { name: "搜索所有对话" }),
      page().getByRole("dialog", { name: "搜索所有对话" }),
    );
    await walk(
      "the message centre",
      bar.getByRole("button", { name: "消息中心" }),
      page().getByRole("dialog", { name: "消息中心" }),
    );
    await walk(
      "the feedback dialog",
      bar.getByRole("button", { name: "问题反馈" }),
      page().getByRole("dialog", { name: "问题反馈" }),
    );
    await walk(
      "the working-folder card",
      page().getByTitle("点击选择工作目录"),
      page().getByRole("dialog", { name: "工作区" }),
    );

    // The agent panel, and the model flyout over it: Escape closes both, back to the agent button.
    const agentButton = page().locator(".q-agent-button");
    const agentPanel = page().getByRole("dialog", { name: "智能体" });
    const flyout = page().getByRole("dialog", { name: "小Q · 模型" });
    await walk("the agent panel", agentButton, agentPanel);
    await walk("the model flyout", agentButton, flyout, {
      open: async () => {
        await agentPanel.waitFor();
        await agentPanel.getByTitle(/^小Q 的响应体/).focus();
        await page().keyboard.press("Enter");
      },
    });
    // The model settings dialog, opened from the flyout, which closes: back to the agent button.
    await walk(
      "the model settings dialog",
      agentButton,
      page().getByRole("dialog", { name: "对话模型设置" }),
      {
        open: async () => {
          await agentPanel.getByTitle(/^小Q 的响应体/).focus();
          await page().keyboard.press("Enter");
          await flyout.getByRole("button", { name: "模型设置" }).focus();
          await page().keyboard.press("Enter");
        },
      },
    );

    // A picture the user sent: its preview opens from its thumbnail.
    await sendPicture(page());
    const thumbnail = page().locator(".q-message-user .q-thumb-open").first();
    await thumbnail.waitFor();
    await walk("the picture's preview", thumbnail, page().getByRole("dialog", { name: "预览" }));
    // With the reply in, the context window's popover.
    await page().locator(".q-message-assistant").filter({ hasText: "A dot." }).waitFor();
    await walk(
      "the context window's popover",
      page().getByRole("button", { name: /^上下文窗口已占用/ }),
      page().getByRole("dialog", { name: "上下文窗口" }),
    );
  });

  test("the feedback dialog asks first on Escape once a description is written", async () => {
    const opener = page().locator(".q-titlebar").getByRole("button", { name: "问题反馈" });
    await opener.focus();
    await page().keyboard.press("Enter");
    const dialog = page().getByRole("dialog", { name: "问题反馈" });
    const field = dialog.getByPlaceholder("请描述你遇到的问题或建议...");
    await page().waitForFunction(
      (element) => element === document.activeElement,
      await field.elementHandle(),
    );
    await page().keyboard.type("按钮没有反应");
    await page().keyboard.press("Escape");
    const question = page().getByRole("alertdialog", {
      name: "放弃填写的内容？",
    });
    await question.waitFor();
    await page().screenshot({
      path: join(kShotDir, "browser-feedback-discard-question.png"),
    });
    await page().keyboard.press("Escape");
    await question.waitFor({ state: "detached" });
    assert.ok(await holdsFocus(field), `the focus went to ${await focused()}`);
    assert.equal(await field.inputValue(), "按钮没有反应");
    await page().keyboard.press("Escape");
    await question.getByRole("button", { name: "放弃" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.ok(await holdsFocus(opener), `the focus went to ${await focused()}`);
  });

  test("the schedule page's form, its model picker and its delete question", async () => {
    await world.invoke("create_scheduled_task", {
      name: "每日整理",
      schedule: { kind: "cron", expr: "00 09 * * *" },
      payload: { kind: "agentTurn", message: "整理昨天的笔记" },
    });
    await visit("/schedule");
    const form = page().getByRole("dialog", { name: "新建定时任务" });
    const create = page().getByRole("button", { name: "新建定时任务" });
    await walk("the schedule form", create, form);
    await create.focus();
    await page().keyboard.press("Enter");
    await page().waitForFunction(
      (element) => element.contains(document.activeElement),
      await form.elementHandle(),
    );
    await shots(page(), "schedule-form-focused");
    await page().keyboard.press("Escape");
    await form.waitFor({ state: "detached" });
    // The model picker inside the form: Escape closes the picker alone.
    await create.focus();
    await page().keyboard.press("Enter");
    await walk(
      "the form's model picker",
      form.locator(".q-model-select"),
      page().getByRole("dialog", { name: "选择模型" }),
    );
    assert.ok(await form.isVisible(), "the form stays open");
    // Written into, the form asks before Escape drops it.
    await form.getByPlaceholder("例如：每天早上整理项目进展").fill("喝水提醒");
    await page().keyboard.press("Escape");
    const question = page().getByRole("alertdialog", {
      name: "放弃填写的内容？",
    });
    await question.waitFor();
    await question.getByRole("button", { name: "放弃" }).click();
    await form.waitFor({ state: "detached" });
    assert.ok(await holdsFocus(create), `the focus went to ${await focused()}`);

    const card = page().locator(".q-schedule-card").filter({ hasText: "每日整理" });
    await walk(
      "the delete question",
      card.getByRole("button", { name: "删除" }),
      page().getByRole("alertdialog"),
    );
    assert.equal((await world.invoke("list_scheduled_tasks")).length, 1, "Escape deleted nothing");
  });

  test("the company page's founding and hiring dialogs", async () => {
    await visit("/company");
    await page().getByRole("heading", { name: "记账工坊" }).waitFor();
    await walk(
      "the founding dialog",
      page().getByRole("button", { name: "一句话开公司", exact: true }),
      page().getByRole("dialog", { name: "一句话开公司" }),
    );
    await walk(
      "the hiring dialog",
      page().getByRole("button", { name: "添加员工" }),
      page().getByRole("dialog", { name: "创建员工" }),
    );

    // Written into, each asks before Escape drops what was written; 取消 goes back to it.
    for (const [shot, opener, name, placeholder, text] of [
      [
        "founding",
        "一句话开公司",
        "一句话开公司",
        "例：做一个记账小程序，预算 3000，7 天上线，首月获取 100 个用户",
        "做一个番茄钟",
      ],
      ["hiring", "添加员工", "创建员工", "例：张伟", "王芳"],
    ]) {
      const button = page().getByRole("button", { name: opener, exact: true });
      await button.focus();
      await page().keyboard.press("Enter");
      const dialog = page().getByRole("dialog", { name });
      const field = dialog.getByPlaceholder(placeholder);
      await field.fill(text);
      await page().keyboard.press("Escape");
      const question = page().getByRole("alertdialog", { name: "放弃填写的内容？" });
      await question.waitFor();
      assert.equal(await focused(), "button[取消]", `${name}: the question starts on 取消`);
      await checkContrast(page(), `the ${shot} dialog's discard question`);
      await shots(page(), `${shot}-discard-question`);
      await question.getByRole("button", { name: "取消" }).click();
      await question.waitFor({ state: "detached" });
      assert.equal(await field.inputValue(), text);
      await page().keyboard.press("Escape");
      await question.getByRole("button", { name: "放弃" }).click();
      await dialog.waitFor({ state: "detached" });
      assert.ok(await holdsFocus(button), `${name}: the focus went to ${await focused()}`);
    }
  });

  test("the workflow page's node editor and branch question", async () => {
    await visit("/workflow");
    const canvas = page().getByLabel("画布", { exact: true });
    const palette = page().getByLabel("拖到画布 / 点击添加", { exact: true });
    const card = (label) => canvas.getByRole("group", { name: label, exact: true });
    await palette.getByRole("button", { name: /条件/ }).focus();
    await page().keyboard.press("Enter");
    await palette.getByRole("button", { name: /通知/ }).focus();
    await page().keyboard.press("Enter");
    await card("通知 2").waitFor();
    const edit = card("条件 1").getByRole("button", { name: "编辑" });
    await walk("the node editor", edit, page().getByRole("dialog", { name: "编辑节点" }));
    // Changed, the editor asks before Escape drops the change.
    await edit.focus();
    await page().keyboard.press("Enter");
    const editor = page().getByRole("dialog", { name: "编辑节点" });
    await editor.getByPlaceholder("这个步骤叫什么").fill("是否下雨");
    await page().keyboard.press("Escape");
    await page()
      .getByRole("alertdialog", { name: "放弃填写的内容？" })
      .getByRole("button", { name: "取消" })
      .click();
    assert.equal(await editor.getByPlaceholder("这个步骤叫什么").inputValue(), "是否下雨");
    await editor.getByRole("button", { name: "完成" }).click();
    await card("是否下雨").waitFor();

    // An arrow drawn from the keyboard: the condition's 连接, then the target's.
    await card("是否下雨").getByRole("button", { name: "连接" }).focus();
    await page().keyboard.press("Enter");
    const target = card("通知 2").getByRole("button", { name: "连接" });
    await walk("the branch question", target, page().getByRole("dialog", { name: "条件节点连线" }));
    assert.equal(await canvas.locator("[data-edge]").count(), 0, "Escape drew no arrow");
  });

  test("the Markdown editor's discard question", async () => {
    await world.invoke("open_md_editor", {
      path: "soul.md",
      title: "协作风格",
      saveKind: "awareness",
      agentId: kAgent,
    });
    const editor = await world.context.newPage();
    const events = editor.waitForResponse((response) => new URL(response.url()).pathname === "/events");
    await editor.goto(`${world.base}/?window=md-editor#quenlow-token=${world.token}`);
    await events;
    const field = editor.getByLabel("文档内容");
    await editor.waitForFunction(() => document.querySelector("textarea")?.value !== "");
    await field.fill("改过的协作风格");
    const close = editor.getByRole("button", { name: "关闭" });
    const question = editor.getByRole("dialog", {
      name: "文档有未保存的修改，确定要退出吗？",
    });
    await close.focus();
    await editor.keyboard.press("Enter");
    await question.waitFor();
    assert.ok(await question.evaluate((element) => element.contains(document.activeElement)));
    assert.equal(await editor.evaluate(() => document.activeElement.textContent), "取消");
    for (const key of ["Tab", "Shift+Tab"]) {
      for (let i = 0; i < kTabs; i++) {
        await editor.keyboard.press(key);
        assert.ok(
          await question.evaluate((element) => element.contains(document.activeElement)),
          `${key} ${i + 1}`,
        );
      }
    }
    await editor.screenshot({
      path: join(kShotDir, "browser-md-editor-discard-question.png"),
    });
    // Escape is the question's 取消: the text stays and the focus goes back to the close button.
    await editor.keyboard.press("Escape");
    await question.waitFor({ state: "detached" });
    assert.ok(await close.evaluate((element) => element === document.activeElement));
    assert.equal(await field.inputValue(), "改过的协作风格");
    await editor.close();
  });

  test("the settings page's questions and the style dialog", async () => {
    await world.invoke("create_agent", { name: "代码助手" });
    await visit("/app");
    await page().getByRole("button", { name: "设置", exact: true }).click();
    await page().getByRole("menuitem", { name: "设置", exact: true }).click();
    await page().waitForURL(`${world.base}/settings`);
    const nav = page().getByRole("navigation", { name: "设置" });
    await nav.getByRole("button", { name: "智能体", exact: true }).click();
    // The card's delete button shows while the card holds the focus.
    const card = page().locator(".q-agent-card").filter({ hasText: "代码助手" });
    // The delete question opens on 取消, which deletes nothing, marked for the keyboard.
    await card.focus();
    await card.locator(".q-agent-delete").focus();
    await page().keyboard.press("Enter");
    const question = page().getByRole("alertdialog", { name: "删除智能体「代码助手」？" });
    await question.waitFor();
    await page().waitForFunction(
      (element) => element.contains(document.activeElement),
      await question.elementHandle(),
    );
    assert.deepEqual(
      await page().evaluate(() => [
        document.activeElement.textContent,
        document.activeElement.matches(":focus-visible"),
      ]),
      ["取消", true],
    );
    await checkContrast(page(), "the agent's delete question");
    await shots(page(), "agent-delete-question");
    await page().keyboard.press("Escape");
    await question.waitFor({ state: "detached" });
    await card.focus();
    await walk(
      "the agent's delete question",
      card.locator(".q-agent-delete"),
      page().getByRole("alertdialog"),
    );
    assert.ok(
      (await world.invoke("list_agents")).some((agent) => agent.name === "代码助手"),
      "Escape deleted nothing",
    );

    // 小Q's awareness: the style dialog and a danger zone's question.
    await page().locator(".q-agent-card").filter({ hasText: "小Q" }).click();
    await page().getByRole("tab", { name: "意识" }).click();
    await walk(
      "the style dialog",
      page().getByRole("button", { name: "个性化" }),
      page().getByRole("dialog", { name: "选择协作风格" }),
    );
    await walk(
      "the reset question",
      page().locator('[data-row="danger-reset_soul"]').getByRole("button", { name: "重置" }),
      page().getByRole("alertdialog", { name: "重置协作风格？" }),
    );
  });
});

describe("the focus mark of every kind of control, in every theme", { timeout: kTestTimeoutMs }, () => {
  const world = withPage(routes, { signIn: true });
  const page = () => world.page;
  before(async () => {
    const composer = page().getByRole("textbox", { name: "输入消息" });
    await composer.fill("show me around");
    await composer.press("Enter");
    await page().locator(".q-message-assistant").filter({ hasText: "See the docs." }).waitFor();
    await page().getByRole("button", { name: "发送" }).waitFor();
  });

  async function visit(path) {
    await page().evaluate((to) => {
      history.pushState({}, "", to);
      window.dispatchEvent(new PopStateEvent("popstate"));
    }, path);
    await page().waitForURL(`${world.base}${path}`);
  }

  test("the chat page: buttons, pills, icon buttons, a switch, a chat, a step, a link and the composer", async () => {
    const bar = page().locator(".q-titlebar");
    const reply = page().locator(".q-message-assistant").filter({ hasText: "See the docs." });
    await checkFocusRings(page(), "the chat page", [
      {
        kind: "a wide button",
        locator: page().getByRole("button", { name: "新建任务" }).first(),
      },
      {
        kind: "a title bar pill",
        locator: bar.getByRole("button", { name: "问题反馈" }),
      },
      {
        kind: "an icon button",
        locator: bar.getByRole("button", { name: "搜索所有对话" }),
      },
      {
        kind: "a switch",
        locator: page().getByRole("switch", { name: "开启时继续当前工作区" }),
      },
      {
        kind: "a chat in the sidebar",
        locator: page().locator(".q-sidebar .q-chat-item-main").first(),
      },
      {
        kind: "a tool step",
        locator: page().locator(".q-message-assistant .q-step-row").first(),
      },
      {
        kind: "a link",
        locator: reply.getByRole("link", { name: "the docs" }),
      },
      {
        kind: "a composer pill",
        locator: page().getByRole("button", { name: /^模式：/ }),
      },
      {
        kind: "the composer's text area",
        locator: page().getByRole("textbox", { name: "输入消息" }),
        mark: page().locator(".q-composer-frame"),
      },
    ]);
    await checkSwitchKnob(
      page(),
      "the sidebar",
      page().getByRole("switch", { name: "开启时继续当前工作区" }),
    );
    // The switch on, in the dark theme, with the keyboard's focus on it.
    const toggle = page().getByRole("switch", { name: "开启时继续当前工作区" });
    await toggle.click();
    const own = await page().evaluate(() => document.documentElement.getAttribute("data-theme"));
    await page().evaluate(() => document.documentElement.setAttribute("data-theme", "dark"));
    await page().keyboard.press("Shift");
    await toggle.focus();
    await shots(page(), "switch-on-dark-focused");
    await page().evaluate(
      (theme) => document.documentElement.setAttribute("data-theme", theme ?? "light"),
      own,
    );
    await toggle.click();
  });

  // Screenshots with the keyboard's focus on `locator`, in the light and the dark theme.
  async function focusedShots(locator, name) {
    const own = await page().evaluate(() => document.documentElement.getAttribute("data-theme"));
    for (const theme of ["light", "dark"]) {
      await page().evaluate((to) => document.documentElement.setAttribute("data-theme", to), theme);
      await page().keyboard.press("Shift");
      await locator.focus();
      await shots(page(), `${name}-${theme}`);
    }
    await page().evaluate(
      (theme) => document.documentElement.setAttribute("data-theme", theme ?? "light"),
      own,
    );
  }

  test("a picture's preview: its buttons over the dark preview; the chat search: the chats found inside its list", async () => {
    await page().getByRole("button", { name: "新建任务" }).first().click();
    await sendPicture(page());
    await page().locator(".q-message-assistant").filter({ hasText: "A dot." }).waitFor();
    await page().locator(".q-message-user .q-thumb-open").first().click();
    const preview = page().getByRole("dialog", { name: "预览" });
    await checkFocusRings(page(), "a picture's preview", [
      { kind: "the preview's download button", locator: preview.getByRole("button", { name: "下载" }) },
      { kind: "the preview's close button", locator: preview.getByRole("button", { name: "关闭" }) },
    ]);
    await checkContrast(page(), "a picture's preview");
    await focusedShots(preview.getByRole("button", { name: "关闭" }), "picture-preview-focused");
    await page().keyboard.press("Escape");
    await preview.waitFor({ state: "detached" });

    // The first chat found lies at the top of the scrolling list, the others below it.
    await page().locator(".q-titlebar").getByRole("button", { name: "搜索所有对话" }).click();
    const search = page().getByRole("dialog", { name: "搜索所有对话" });
    const found = search.getByRole("option");
    await found.nth(1).waitFor();
    await checkFocusRings(page(), "the chat search", [
      { kind: "the first chat found", locator: found.first() },
      { kind: "a chat found below it", locator: found.nth(1) },
    ]);
    await checkContrast(page(), "the chat search");
    await focusedShots(found.nth(1), "chat-search-focused");
    await page().keyboard.press("Escape");
    await search.waitFor({ state: "detached" });
  });

  test("the canvas page: its title field, its code area and its button", async () => {
    await visit("/canvas");
    await checkFocusRings(page(), "the canvas page", [
      {
        kind: "the canvas title field",
        locator: page().getByRole("textbox", { name: "画布标题" }),
      },
      {
        kind: "the canvas code area",
        locator: page().getByPlaceholder("在此输入 HTML/JS 代码…"),
      },
      {
        kind: "a page button",
        locator: page().getByRole("button", { name: "运行" }),
      },
    ]);
    await page().keyboard.press("Shift");
    await page().getByPlaceholder("在此输入 HTML/JS 代码…").focus();
    await shots(page(), "canvas-code-focused");
  });

  test("the writing page: its title field, its toolbar and its editing area", async () => {
    await visit("/writing");
    await checkFocusRings(page(), "the writing page", [
      {
        kind: "the writing title field",
        locator: page().getByRole("textbox", { name: "文档标题" }),
      },
      {
        kind: "a toolbar button",
        locator: page().getByRole("button", { name: "B", exact: true }),
      },
      {
        kind: "the editing area",
        locator: page().getByRole("textbox", { name: "正文" }),
      },
    ]);
  });

  test("the workflow page: text fields, list rows and palette entries", async () => {
    await visit("/workflow");
    await checkFocusRings(page(), "the workflow page", [
      {
        kind: "a text field",
        locator: page().getByPlaceholder("一句话说明这个工作流做什么"),
      },
      {
        kind: "a list row",
        locator: page()
          .getByRole("button", { name: /未命名工作流|新建工作流/ })
          .first(),
      },
      {
        kind: "a palette entry",
        locator: page().getByLabel("拖到画布 / 点击添加", { exact: true }).getByRole("button").first(),
      },
    ]);
  });

  test("the settings page: its menu, buttons, a field, tabs and a drop-down", async () => {
    await visit("/app");
    await page().getByRole("button", { name: "设置", exact: true }).click();
    await page().getByRole("menuitem", { name: "设置", exact: true }).click();
    await page().waitForURL(`${world.base}/settings`);
    const nav = page().getByRole("navigation", { name: "设置" });
    await nav.getByRole("button", { name: "智能体", exact: true }).click();
    const create = page().getByRole("button", { name: "新建智能体" });
    await create.click();
    await checkFocusRings(page(), "the settings page's agents", [
      { kind: "a settings menu entry", locator: nav.getByRole("button", { name: "智能体", exact: true }) },
      { kind: "a primary button", locator: create },
      { kind: "an input", locator: page().getByRole("textbox", { name: "智能体名称" }) },
    ]);
    await page().locator(".q-agent-card").filter({ hasText: "小Q" }).click();
    const tab = page().getByRole("tab").first();
    await tab.waitFor();
    await checkFocusRings(page(), "an agent's settings", [
      { kind: "a tab", locator: tab },
      { kind: "a drop-down", locator: page().getByRole("button", { name: "默认模型" }) },
    ]);
  });
});
