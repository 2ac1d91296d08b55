// The real window as a keyboard user finds it, driven through WebKitWebDriver against the scripted
// account server: the update panel of this build (which holds no update key) says it cannot
// install and offers no 更新; the feedback dialog, the agent panel, its model flyout (beside the
// panel, covering none of it), the model settings dialog and the company's hiring dialog take the
// focus, keep it through Tab and Shift+Tab, close on Escape (the feedback dialog asks first once
// written) and give it back; every kind of control (a time field among them) shows a focus mark
// of 3:1 or more in every theme, measured on the window's own screenshots, and the sidebar
// switch's knob stands at 3:1 on its track, off and on. Needs an X display with a window manager
// (run.sh) and FAKE_SERVER_BINARY.
//
//   QUENLOW_BINARY=… FAKE_SERVER_BINARY=… SHOT_DIR=/tmp/shots node keyboard.test.mjs
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { describe, test } from "node:test";

import webdriver from "selenium-webdriver";

import {
  accountRoutes,
  companyEvents,
  finish,
  inference,
  json,
  pageRoute,
  sse,
  text,
  toolCall,
  toolTurn,
  userTurn,
} from "../browser/account_script.mjs";
import { kActiveCompany } from "../browser/company_fixtures.mjs";
import { checkWindowLayout, settleWindow } from "../browser/layout_check.mjs";
import {
  checkWindowFocusRings,
  checkWindowSwitchKnob,
} from "../browser/focus_check.mjs";
import { kDotPng } from "../browser/picture_fixture.mjs";
import { appLatestRoute } from "../browser/update_package.mjs";
import {
  driverUntil,
  kWaitMs,
  saveShownPage,
  walkDialog,
  withWindow,
} from "./window_harness.mjs";

const { By, Key } = webdriver;
const until = driverUntil;
const shotDir = process.env.SHOT_DIR ?? os.tmpdir();
const kSizes = [
  [900, 600],
  [2560, 1440],
];

const routes = () => [
  inference(
    [toolTurn("call_echo")],
    sse([text("See [the docs](https://example.com/docs)."), finish()]),
  ),
  inference(["look at this"], sse([text("A dot."), finish()])),
  inference(
    [userTurn("show me around")],
    sse([
      text("Looking."),
      toolCall("call_echo", "Bash", { command: "echo around" }),
      finish("tool_calls"),
    ]),
  ),
  ...pageRoute("GET", "/api/company", [json([kActiveCompany])]),
  ...pageRoute("GET", "/api/company/c2", [
    json({ ...kActiveCompany, phases: [], logs: [] }),
  ]),
  {
    method: "GET",
    path: "/api/company/c2/sse",
    responses: [companyEvents([])],
  },
  // The update server names a newer version; this build holds no key to install it with.
  appLatestRoute(
    "0.2.0",
    "更快的启动",
    "http://127.0.0.1:9/quenlow.tar.gz",
    "c2lnbmF0dXJl",
  ),
  ...accountRoutes(),
];

const dialog = (name, role = "dialog") =>
  By.css(`[role="${role}"][aria-label="${name}"]`);
const byText = (tag, name) => By.xpath(`//${tag}[normalize-space()='${name}']`);
const titleBarButton = (name) =>
  By.xpath(
    `//*[contains(@class,'q-titlebar')]//button[@aria-label='${name}' or @title='${name}']`,
  );

describe(
  "the real window as a keyboard user finds it",
  { timeout: 480_000 },
  () => {
    const window = withWindow(routes, { signIn: true });
    const find = (by) => window.driver.wait(until.elementLocated(by), kWaitMs);
    const press = (...keys) =>
      window.driver
        .actions()
        .sendKeys(...keys)
        .perform();

    // Screenshots of the window as it stands at 900×600 and 2560×1440, each once the layout holds
    // still, where no control leaves the window or is cut, and none overlaps another unless a dialog
    // stands over the page (`modal`); back at 1280×800 after, once the page has that size (a size
    // the page takes later would close a picker opened meanwhile).
    async function shots(name, { modal = false } = {}) {
      for (const [width, height] of kSizes) {
        const file = path.join(
          shotDir,
          `window-${name}-${width}x${height}.png`,
        );
        const problems = (
          await checkWindowLayout(window.driver, width, height, file)
        ).filter((problem) => !(modal && problem.includes(" overlaps ")));
        assert.deepEqual(problems, [], `${name} at ${width}×${height}`);
      }
      await settleWindow(window.driver, 1280, 800);
    }

    async function visit(route) {
      await window.driver.executeScript(
        `history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"));`,
        route,
      );
      await window.driver.wait(
        until.urlMatches(new RegExp(`${route}$`)),
        kWaitMs,
      );
    }

    test("the update panel of a build without a key says it cannot install and offers no 更新", async () => {
      const { driver } = window;
      const opener = await find(By.css('.q-titlebar [title="检查更新"]'));
      await opener.click();
      const panel = await find(dialog("更新"));
      await driver.wait(
        async () =>
          (await panel.getText()).includes(
            "此版本没有内置更新签名公钥，无法安装更新",
          ),
        kWaitMs,
        "the panel says it cannot install",
      );
      assert.match(await panel.getText(), /发现新版本 v0\.2\.0/);
      assert.deepEqual(
        await panel.findElements(
          By.xpath(".//button[normalize-space()='更新']"),
        ),
        [],
      );
      await panel.findElement(
        By.xpath(".//button[normalize-space()='重新检查']"),
      );
      await shots("update-without-key");
      await press(Key.ESCAPE);
      await driver.wait(until.stalenessOf(panel), kWaitMs);
      await walkDialog(driver, "the update panel", opener, dialog("更新"));
    });

    test("the feedback dialog keeps the focus and asks before Escape drops a description", async () => {
      const { driver } = window;
      const opener = await find(titleBarButton("问题反馈"));
      await walkDialog(
        driver,
        "the feedback dialog",
        opener,
        dialog("问题反馈"),
      );
      await driver.executeScript("arguments[0].focus()", opener);
      await press(Key.ENTER);
      const form = await find(dialog("问题反馈"));
      const field = await form.findElement(
        By.css('textarea[placeholder="请描述你遇到的问题或建议..."]'),
      );
      await driver.wait(
        async () =>
          driver.executeScript(
            "return arguments[0] === document.activeElement",
            field,
          ),
        kWaitMs,
        "the description takes the focus",
      );
      await press("按钮没有反应", Key.ESCAPE);
      const question = await find(dialog("放弃填写的内容？", "alertdialog"));
      // The question's 取消 has the focus, and shows the keyboard's mark.
      assert.deepEqual(
        await driver.executeScript(
          "const e = document.activeElement; return [e.textContent, e.matches(':focus-visible')]",
        ),
        ["取消", true],
      );
      await shots("feedback-discard-question", { modal: true });
      await press(Key.ESCAPE);
      await driver.wait(until.stalenessOf(question), kWaitMs);
      assert.equal(await field.getAttribute("value"), "按钮没有反应");
      assert.ok(
        await driver.executeScript(
          "return arguments[0] === document.activeElement",
          field,
        ),
      );
      await press(Key.ESCAPE);
      await (
        await find(dialog("放弃填写的内容？", "alertdialog"))
      )
        .findElement(byText("button", "放弃"))
        .click();
      await driver.wait(until.stalenessOf(form), kWaitMs);
      assert.ok(
        await driver.executeScript(
          "return arguments[0] === document.activeElement",
          opener,
        ),
      );
    });

    test("the agent panel, its model flyout beside it and the model settings keep the focus", async () => {
      const { driver } = window;
      const agentButton = await find(By.css(".q-agent-button"));
      await walkDialog(
        driver,
        "the agent panel",
        agentButton,
        dialog("智能体"),
      );
      const toFlyout = async () => {
        const panel = await find(dialog("智能体"));
        // The panel moves the focus into itself as it opens; the row is focused after that move.
        await driver.wait(
          () =>
            driver.executeScript(
              "return arguments[0].contains(document.activeElement)",
              panel,
            ),
          kWaitMs,
          "the agent panel takes the focus",
        );
        const row = await panel.findElement(By.css('[title^="小Q 的响应体"]'));
        await driver.executeScript("arguments[0].focus()", row);
        await driver.wait(
          () =>
            driver.executeScript(
              "return document.activeElement === arguments[0]",
              row,
            ),
          kWaitMs,
          "the model row holds the focus",
        );
        await press(Key.ENTER);
        return panel;
      };
      // The flyout stands beside its panel at both sizes: it hides neither the heading nor a row.
      for (const [width, height] of kSizes) {
        await settleWindow(driver, width, height);
        await driver.executeScript("arguments[0].focus()", agentButton);
        await press(Key.ENTER);
        const panel = await toFlyout();
        const flyout = await find(dialog("小Q · 模型"));
        // Measured once both hold still over two reads (the flyout is placed after its first paint).
        const boxes = () =>
          driver.executeScript(
            "return [arguments[0], arguments[1]].map((e) => e.getBoundingClientRect().toJSON())",
            flyout,
            panel,
          );
        let last = null;
        await driver.wait(
          async () => {
            const now = JSON.stringify(await boxes());
            const still = now === last;
            last = now;
            return still;
          },
          kWaitMs,
          "the flyout holds still",
        );
        const [over, under] = JSON.parse(last);
        const apart =
          over.left >= under.right ||
          over.right <= under.left ||
          over.top >= under.bottom ||
          over.bottom <= under.top;
        assert.ok(
          apart,
          `at ${width}×${height} the flyout ${JSON.stringify(over)} covers ${JSON.stringify(under)}`,
        );
        for (const box of [over, under])
          assert.ok(
            box.left >= 0 &&
              box.top >= 0 &&
              box.right <= width &&
              box.bottom <= height,
            `at ${width}×${height} ${JSON.stringify(box)} lies inside the window`,
          );
        await saveShownPage(
          driver,
          path.join(shotDir, `window-model-flyout-${width}x${height}.png`),
        );

        await press(Key.ESCAPE);
        await driver.wait(until.stalenessOf(panel), kWaitMs);
      }
      // A new size closes the flyout: the walk opens it once the page has taken the size.
      await settleWindow(driver, 1280, 800);
      await walkDialog(
        driver,
        "the model flyout",
        agentButton,
        dialog("小Q · 模型"),
        { open: toFlyout },
      );
      await walkDialog(
        driver,
        "the model settings dialog",
        agentButton,
        dialog("对话模型设置"),
        {
          open: async () => {
            await toFlyout();
            const settings = await (
              await find(dialog("小Q · 模型"))
            ).findElement(byText("button", "模型设置"));
            await driver.executeScript("arguments[0].focus()", settings);
            await press(Key.ENTER);
          },
        },
      );
    });

    test("the company's hiring dialog keeps the focus", async () => {
      const { driver } = window;
      await visit("/company");
      await find(
        By.xpath(
          "//*[self::h1 or self::h2 or self::h3][normalize-space()='记账工坊']",
        ),
      );
      await walkDialog(
        driver,
        "the hiring dialog",
        await find(byText("button", "添加员工")),
        dialog("创建员工"),
      );
      await visit("/app");
    });

    test("the chat page's kinds of control show a focus mark of 3:1 in every theme; the switch's knob stands out", async () => {
      const { driver } = window;
      const composer = await find(By.css('textarea[aria-label="输入消息"]'));
      await composer.sendKeys("show me around", Key.ENTER);
      const reply = await find(
        By.xpath(
          "//*[contains(@class,'q-message-assistant')][contains(.,'See the docs.')]",
        ),
      );
      await find(By.css('button[aria-label="发送"]'));
      const toggle = await find(
        By.css('[role="switch"][aria-label="开启时继续当前工作区"]'),
      );
      await checkWindowFocusRings(driver, "the chat page", [
        {
          kind: "a wide button",
          element: await find(byText("button", "新建任务")),
        },
        {
          kind: "a title bar pill",
          element: await find(titleBarButton("问题反馈")),
        },
        {
          kind: "an icon button",
          element: await find(titleBarButton("搜索所有对话")),
        },
        { kind: "a switch", element: toggle },
        {
          kind: "a chat in the sidebar",
          element: await find(By.css(".q-sidebar .q-chat-item-main")),
        },
        {
          kind: "a tool step",
          element: await reply.findElement(By.css(".q-step-row")),
        },
        {
          kind: "a link",
          element: await reply.findElement(
            By.xpath(".//a[normalize-space()='the docs']"),
          ),
        },
        {
          kind: "a composer pill",
          element: await find(By.css('button[aria-label^="模式："]')),
        },
        {
          kind: "the composer's text area",
          element: composer,
          mark: await find(By.css(".q-composer-frame")),
        },
      ]);
      await checkWindowSwitchKnob(driver, "the sidebar", toggle);
    });

    test("the canvas and writing pages' fields, code area and buttons show a focus mark of 3:1 in every theme", async () => {
      const { driver } = window;
      await visit("/canvas");
      const code = await find(
        By.css('textarea[placeholder="在此输入 HTML/JS 代码…"]'),
      );
      await checkWindowFocusRings(driver, "the canvas page", [
        {
          kind: "the canvas title field",
          element: await find(By.css('input[aria-label="画布标题"]')),
        },
        { kind: "the canvas code area", element: code },
        {
          kind: "a page button",
          element: await find(byText("button", "运行")),
        },
      ]);

      await visit("/writing");
      await checkWindowFocusRings(driver, "the writing page", [
        {
          kind: "the writing title field",
          element: await find(By.css('[aria-label="文档标题"]')),
        },
        {
          kind: "a toolbar button",
          element: await find(byText("button", "B")),
        },
        {
          kind: "the editing area",
          element: await find(By.css('[aria-label="正文"]')),
        },
      ]);
      await visit("/app");
    });

    test("the model flyout's rows show a focus mark of 3:1 in every theme, inside their scrolling list", async () => {
      const { driver } = window;
      await (await find(By.css(".q-agent-button"))).click();
      await (
        await (
          await find(dialog("智能体"))
        ).findElement(By.css('[title^="小Q 的响应体"]'))
      ).click();
      const flyout = await find(dialog("小Q · 模型"));
      await checkWindowFocusRings(driver, "the model flyout", [
        {
          kind: "a model row",
          element: await flyout.findElement(By.css(".q-picker-row")),
        },
      ]);
      await press(Key.ESCAPE);
      await driver.wait(until.stalenessOf(flyout), kWaitMs);
    });

    test("a picture's preview and the chat search's rows show a focus mark of 3:1 in every theme", async () => {
      const { driver } = window;
      await (await find(byText("button", "新建任务"))).click();
      const picture = path.join(window.home.root, "dot.png");
      fs.writeFileSync(picture, Buffer.from(kDotPng, "base64"));
      await (
        await find(By.css(".q-composer input[type='file']"))
      ).sendKeys(picture);
      // The picture is read after it is chosen: the send waits until the composer shows it.
      await find(By.css(".q-composer .q-composer-thumb"));
      const composer = await find(By.css('textarea[aria-label="输入消息"]'));
      await composer.sendKeys("look at this", Key.ENTER);
      await find(
        By.xpath(
          "//*[contains(@class,'q-message-assistant')][contains(.,'A dot.')]",
        ),
      );
      await (await find(By.css(".q-message-user .q-thumb-open"))).click();
      const preview = await find(dialog("预览"));
      await checkWindowFocusRings(driver, "a picture's preview", [
        {
          kind: "the preview's download button",
          element: await preview.findElement(byText("button", "下载")),
        },
        {
          kind: "the preview's close button",
          element: await preview.findElement(By.css('[aria-label="关闭"]')),
        },
      ]);
      await press(Key.ESCAPE);
      await driver.wait(until.stalenessOf(preview), kWaitMs);

      await (await find(titleBarButton("搜索所有对话"))).click();
      const search = await find(dialog("搜索所有对话"));
      const found = await driver.wait(
        async () => {
          const rows = await search.findElements(By.css('[role="option"]'));
          return rows.length >= 2 && rows;
        },
        kWaitMs,
        "the search lists both chats",
      );
      await checkWindowFocusRings(driver, "the chat search", [
        { kind: "the first chat found", element: found[0] },
        { kind: "a chat found below it", element: found[1] },
      ]);
      await press(Key.ESCAPE);
      await driver.wait(until.stalenessOf(search), kWaitMs);
    });

    test("the schedule form's time and text fields show a focus mark of 3:1 in every theme", async () => {
      const { driver } = window;
      // The time field's focus lies in its own parts in WebKit.
      await visit("/schedule");
      await (await find(byText("button", "新建定时任务"))).click();
      const form = await find(dialog("新建定时任务"));
      await checkWindowFocusRings(driver, "the schedule form", [
        {
          kind: "a time field",
          element: await form.findElement(By.css('input[type="time"]')),
        },
        {
          kind: "a text field",
          element: await form.findElement(
            By.css('input[placeholder="例如：每天早上整理项目进展"]'),
          ),
        },
      ]);
      await press(Key.ESCAPE);
      await driver.wait(until.stalenessOf(form), kWaitMs);
      await visit("/app");
    });
  },
);
