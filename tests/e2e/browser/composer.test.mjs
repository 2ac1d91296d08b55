// The composer's modes and pickers in Chromium against the program's browser bridge, with the
// scripted fake as the account server: the agent picker names the model the next request names,
// a free model sits under 免费模型, a send in each mode carries that mode's options to the
// back end and the model request, the agent's model chosen in the flyout (a model or a whole
// tier, which the server resolves) names the next request, a context window set in the model
// settings goes with the next send, a chat with messages keeps its agent, a text-only model
// refuses a pasted image, and company mode founds a company and opens /company.
import assert from "node:assert/strict";
import { join } from "node:path";
import { before, describe, test } from "node:test";
import {
  accountRoutes,
  finish,
  inference,
  kCors,
  ok,
  pageRoute,
  sse,
  text,
  toolCall,
  toolTurn,
  userTurn,
} from "./account_script.mjs";
import { checkContrast } from "./contrast_check.mjs";
import { kShotDir, kViewport, withPage } from "./harness.mjs";
import { checkLayout } from "./layout_check.mjs";
import { kWaitMs, until } from "./until.mjs";

const kTestTimeoutMs = 480_000;

const kModels = [
  { key: "chat-a", displayName: "Chat A", provider: "deepseek", tier: "performance", enabled: true, sortOrder: 1 },
  {
    key: "chat-b",
    displayName: "Chat B",
    provider: "qwen",
    tier: "extreme",
    multimodal: true,
    contextTiers: [200000, 400000, 1000000],
    enabled: true,
    sortOrder: 2,
  },
  { key: "image-a", displayName: "Image A", category: "image", enabled: true, sortOrder: 3 },
  // Free, whatever its tier says: the routing puts it under 免费模型.
  { key: "free-a", displayName: "Free A", tier: "economy", pricingTag: "free", enabled: true, sortOrder: 4 },
];

const answer = (words) => sse([text(words), finish()]);

function routes() {
  const account = accountRoutes().filter((route) => route.path !== "/api/models");
  return [
    ...pageRoute("GET", "/api/models", [ok(kModels)]),
    ...account,
    ...pageRoute("POST", "/api/company/autopilot", [{ headers: kCors, json: { id: "c-new" } }]),
    ...pageRoute("GET", "/api/company", [{ headers: kCors, json: [] }]),
    inference([userTurn("谁来回答")], answer("自动驾驶在此")),
    inference([userTurn("写一个函数")], answer("好的")),
    inference([userTurn("画一只猫")], answer("画好了")),
    inference([userTurn("用 B 回答")], answer("B 在此")),
    // The server resolves the tier: the run's next request names the model it picked.
    inference([toolTurn("call_tier")], answer("档位已解析")),
    inference([userTurn("性能档")], {
      ...sse([toolCall("call_tier", "Bash", { command: "echo tier" }), finish("tool_calls")]),
      headers: { "Content-Type": "text/event-stream", "x-resolved-model": "chat-a" },
    }),
    inference([userTurn("长上下文")], answer("记住了")),
  ];
}

describe("the composer's modes and pickers in the browser", { timeout: kTestTimeoutMs }, () => {
  // The arguments of every send_message the page invoked, in order.
  const sends = [];
  const world = withPage(routes(), {
    keepStatusTexts: true,
    setUp: async (world) => {
      await world.invoke("create_agent", { name: "代码助手" });
      world.page.on("request", (request) => {
        if (new URL(request.url()).pathname !== "/invoke") return;
        const call = JSON.parse(request.postData() ?? "{}");
        if (call.cmd === "send_message") sends.push(call.args);
      });
    },
    signIn: true,
  });
  before(() => agentButton().waitFor());

  const composer = () => world.page.getByRole("textbox", { name: "输入消息" });
  const agentButton = () => world.page.locator(".q-agent-button");
  const agentPanel = () => world.page.getByRole("dialog", { name: "智能体" });
  const flyout = () => world.page.getByRole("dialog", { name: "小Q · 模型" });

  async function send(message) {
    await composer().fill(message);
    await composer().press("Enter");
  }

  async function replyEnded() {
    await world.page.getByRole("button", { name: "发送" }).waitFor();
  }

  // "新建任务", once the new chat is the one shown (an empty chat before it shows the same welcome).
  async function newChat() {
    await world.openNewChat();
    await world.page.getByText("不止聊天，搞定一切").waitFor();
  }

  async function chooseMode(label) {
    await world.page.getByRole("button", { name: /^模式：/ }).click();
    await world.page.getByRole("menu", { name: "模式" }).getByRole("menuitemradio", { name: new RegExp(`^${label}`) }).click();
  }

  // The agent run's model request (it offers tools; the chat's title request does not) whose
  // body holds the user's `message`, once the fake has seen it.
  async function modelRequest(message, extra = () => true) {
    const [request] = await world.server.waitForRequests(
      (r) =>
        r.path === "/api/inference/chat" &&
        r.body.includes(userTurn(message)) &&
        r.body.includes('"tools":') &&
        extra(r),
      1,
      `a model request for ${message}`,
    );
    return request;
  }

  async function openFlyout() {
    await agentButton().click();
    await agentPanel().getByTitle(/^小Q 的响应体/).click();
    await flyout().waitFor();
  }

  // Gives the built-in agent a model from the tier panel of `tier`: a model's name or 整个档位;
  // with `where`, the open panel's contrast is checked first under that name.
  async function chooseAgentModel(tier, row, where = "") {
    await openFlyout();
    await flyout().getByRole("option", { name: new RegExp(tier) }).click();
    const panel = world.page.getByRole("dialog", { name: tier });
    await panel.waitFor();
    if (where) await checkContrast(world.page, where);
    await panel.getByRole("option", { name: new RegExp(row) }).click();
    await world.page.keyboard.press("Escape");
    await agentPanel().waitFor({ state: "detached" });
  }

  const builtinModel = async () =>
    (await world.invoke("list_agents")).find((a) => a.id === "builtin-xiaoq").default_model;

  test("the built-in agent names its own model, 自动驾驶, and the first request names it too; a free model sits under 免费模型", async () => {
    await openFlyout();
    await agentPanel().getByTitle("小Q 的响应体：自动驾驶（点击选择）").waitFor();
    const row = (label) => flyout().getByRole("option", { name: new RegExp(`^${label}`) });
    assert.match(await row("免费模型").textContent(), /1 个模型/);
    assert.match(await row("经济性能").textContent(), /暂无/);
    await row("免费模型").click();
    await world.page.getByRole("dialog", { name: "免费模型" }).getByRole("option", { name: /Free A/ }).waitFor();
    await world.page.keyboard.press("Escape");
    await agentPanel().waitFor({ state: "detached" });
    await send("谁来回答");
    const request = await modelRequest("谁来回答");
    assert.equal(JSON.parse(request.body).model, "auto");
    await replyEnded();
  });

  test("代码 turns the side panel into the task panel and the send carries code mode's blocks", async () => {
    await chooseMode("代码");
    await world.page.getByRole("complementary", { name: "任务面板" }).waitFor();
    await world.page.getByRole("button", { name: /^协作方式：智能体/ }).waitFor();
    await checkContrast(world.page, "code mode's composer and task panel");
    await world.page.screenshot({ path: join(kShotDir, "browser-composer-code.png") });
    await send("写一个函数");
    const request = await modelRequest("写一个函数");
    assert.ok(request.body.includes("<code_engineering_mode>"), "code mode's prompt block is in the request");
    await replyEnded();
    assert.deepEqual(
      { mode: sends.at(-1).mode, quest: sends.at(-1).quest },
      { mode: "code", quest: { specEnabled: false, goalEnabled: false, teamMode: "agent" } },
    );
  });

  test("图片 offers the image models and a send runs the image road with the first image model", async () => {
    await newChat();
    await chooseMode("图片");
    await world.page.getByRole("button", { name: /^图片类型：海报设计/ }).waitFor();
    await openFlyout();
    assert.equal(await flyout().getByRole("tab", { name: "图片生成" }).getAttribute("aria-selected"), "true");
    const imageRow = flyout().getByRole("option", { name: /Image A/ });
    assert.equal(await imageRow.getAttribute("aria-selected"), "true");
    await checkContrast(world.page, "the agent panel and its flyout of image models");
    await world.page.screenshot({ path: join(kShotDir, "browser-composer-image-flyout.png") });
    await world.page.keyboard.press("Escape");
    await agentPanel().waitFor({ state: "detached" });
    await send("画一只猫");
    const request = await modelRequest("画一只猫");
    assert.ok(request.body.includes("<image_generation_mode>"), "image mode's prompt block is in the request");
    assert.ok(request.body.includes('"name":"GenerateImage"'), "the image tool is offered");
    await replyEnded();
    const last = sends.at(-1);
    assert.deepEqual(
      [last.mode, last.imageType, last.posterType, last.imageModel],
      ["image", "poster", "commercial", "image-a"],
    );
  });

  test("a model chosen in the flyout becomes the agent's and names the next request", async () => {
    await newChat();
    await chooseMode("通用");
    await chooseAgentModel("极致性能", "Chat B", "the tier panel of the model flyout");
    // The page stores the choice through a command after the click.
    await until(async () => (await builtinModel()) === "chat-b", "the agent's stored model is chat-b");
    await agentButton().click();
    await agentPanel().getByTitle("小Q 的响应体：Chat B（点击选择）").waitFor();
    await world.page.keyboard.press("Escape");
    await agentPanel().waitFor({ state: "detached" });
    await send("用 B 回答");
    const request = await modelRequest("用 B 回答");
    assert.equal(JSON.parse(request.body).model, "chat-b");
    await replyEnded();
  });

  test("性能模式 as a whole tier is stored as tier:performance, which the server resolves", async () => {
    await newChat();
    await chooseAgentModel("性能模式", "整个档位");
    // The page stores the choice through a command after the click.
    await until(async () => (await builtinModel()) === "tier:performance", "the agent's stored model is tier:performance");
    await send("性能档");
    const first = await modelRequest("性能档", (r) => !r.body.includes(toolTurn("call_tier")));
    assert.equal(JSON.parse(first.body).model, "tier:performance");
    // The answer named chat-a: the run's next request goes to it.
    const next = await modelRequest("性能档", (r) => r.body.includes(toolTurn("call_tier")));
    assert.equal(JSON.parse(next.body).model, "chat-a");
    await world.page.getByText("档位已解析").waitFor();
    await replyEnded();
  });

  test("a chat with messages keeps its agent", async () => {
    const before = (await world.invoke("list_chats")).map((c) => [c.id, c.agent_id]);
    await agentButton().click();
    await agentPanel().getByRole("button", { name: "代码助手" }).click();
    await checkContrast(world.page, "the agent notice", ".q-agent-notice");
    await world.statusShown("当前会话已有消息，不能切换智能体，请新建会话");
    await agentPanel().waitFor({ state: "detached" });
    assert.deepEqual(
      (await world.invoke("list_chats")).map((c) => [c.id, c.agent_id]),
      before,
    );
    assert.equal(await agentButton().textContent(), "小Q");
  });

  test("a context window of 400K set in the model settings goes with the next send", async () => {
    await newChat();
    await chooseAgentModel("极致性能", "Chat B");
    await openFlyout();
    await flyout().getByRole("button", { name: "模型设置" }).click();
    const dialog = world.page.getByRole("dialog", { name: "对话模型设置" });
    await dialog.waitFor();
    await agentPanel().waitFor({ state: "detached" });
    const card = dialog.getByRole("region", { name: "Chat B" });
    await card.getByRole("radio", { name: "400K" }).click();
    await card.getByText("当前 400K").waitFor();
    await checkContrast(world.page, "the model settings dialog");
    await world.page.screenshot({ path: join(kShotDir, "browser-composer-model-settings.png") });
    // One rule parts the context row from the image row, not two.
    const rules = await card.evaluate((region) => {
      const row = (label) =>
        [...region.querySelectorAll(".q-setting-label")].find((el) => el.textContent === label).closest(".q-setting-row");
      const parts = (el) => [...el.children].map((child) => child.getBoundingClientRect());
      const from = Math.max(...parts(row("上下文长度")).map((r) => r.bottom));
      const to = Math.min(...parts(row("多模态输入")).map((r) => r.top));
      const drawn = [];
      for (const el of region.querySelectorAll("*")) {
        const style = getComputedStyle(el);
        const box = el.getBoundingClientRect();
        if (box.width < region.clientWidth / 2) continue;
        if (parseFloat(style.borderBottomWidth) > 0 && style.borderBottomStyle !== "none") drawn.push(box.bottom);
        if (parseFloat(style.borderTopWidth) > 0 && style.borderTopStyle !== "none") drawn.push(box.top);
        if (box.height <= 2 && style.backgroundColor !== "rgba(0, 0, 0, 0)") drawn.push(box.top);
      }
      return drawn.filter((y) => y >= from - 1 && y <= to + 1).length;
    });
    assert.equal(rules, 1, "the rules between 上下文长度 and 多模态输入");
    await dialog.getByRole("button", { name: "关闭" }).click();
    await dialog.waitFor({ state: "detached" });
    await send("长上下文");
    await modelRequest("长上下文");
    await replyEnded();
    const last = sends.at(-1);
    assert.equal(last.model, "chat-b");
    assert.equal(last.modelPrefs.contextTokens, 400000);
    await world.page.getByRole("button", { name: /^上下文窗口已占用/ }).click();
    await world.page.getByText(/ \/ 400\.0k \(/).waitFor();
    await checkContrast(world.page, "the context usage card");
    await world.page.keyboard.press("Escape");
  });

  test("pasting an image while a text-only model is chosen shows the refusal", async () => {
    await newChat();
    await chooseAgentModel("性能模式", "Chat A");
    await composer().focus();
    await checkContrast(world.page, "the composer");
    await composer().evaluate((area) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array([137, 80, 78, 71])], "dot.png", { type: "image/png" }));
      area.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await checkContrast(world.page, "the text-only notice", ".q-composer-notice");
    await world.statusShown("当前模型仅支持文本输入");
    assert.equal(await world.page.locator(".q-composer-thumb").count(), 0);
  });

  test("the composer's menus hold their layout at 900×600 and 2560×1440", async () => {
    await chooseMode("代码");
    for (const [width, height] of [
      [900, 600],
      [2560, 1440],
    ]) {
      const shot = join(kShotDir, `browser-composer-${width}x${height}.png`);
      assert.deepEqual(await checkLayout(world.page, width, height, shot), [], `the composer at ${width}×${height}`);
      await world.page.getByRole("button", { name: /^模式：/ }).click();
      const menu = world.page.getByRole("menu", { name: "模式" });
      await menu.waitFor();
      if (width === 900) await checkContrast(world.page, "the mode menu");
      await world.page.screenshot({ path: join(kShotDir, `browser-composer-modes-${width}x${height}.png`) });
      const box = await menu.boundingBox();
      assert.ok(box.y >= 0 && box.x + box.width <= width, "the mode menu lies inside the window");
      await world.page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });
      await openFlyout();
      await world.page.screenshot({ path: join(kShotDir, `browser-composer-agent-${width}x${height}.png`) });
      for (const panel of [agentPanel(), flyout()]) {
        const inner = await panel.boundingBox();
        assert.ok(
          inner.x >= 0 && inner.y >= 0 && inner.x + inner.width <= width && inner.y + inner.height <= height,
          `${await panel.getAttribute("aria-label")} lies inside the window`,
        );
      }
      // The flyout opens beside its agent panel: it hides neither the heading nor a row.
      const over = await flyout().boundingBox();
      for (const part of [agentPanel().locator(".q-agent-heading"), ...(await agentPanel().locator(".q-agent-row").all())]) {
        const box = await part.boundingBox();
        const apart =
          box.x >= over.x + over.width || box.x + box.width <= over.x || box.y >= over.y + over.height || box.y + box.height <= over.y;
        assert.ok(apart, `at ${width}×${height} the flyout ${JSON.stringify(over)} covers ${JSON.stringify(box)}`);
      }
      await world.page.keyboard.press("Escape");
      await agentPanel().waitFor({ state: "detached" });
    }
    await world.page.setViewportSize(kViewport);
  });

  test("公司: a send founds the company with the goal, says so and opens /company", async () => {
    await chooseMode("公司");
    // The empty composer shows the whole of company mode's long placeholder at both sizes.
    for (const [width, height] of [
      [900, 600],
      [2560, 1440],
    ]) {
      await world.page.setViewportSize({ width, height });
      const fits = await composer()
        .evaluate(
          (area, [width, waitMs]) =>
            new Promise((done) => {
              const deadline = performance.now() + waitMs;
              const check = () => {
                const whole = window.innerWidth === width && area.scrollHeight <= area.clientHeight;
                if (whole || performance.now() > deadline) done(whole);
                else requestAnimationFrame(check);
              };
              check();
            }),
          [width, kWaitMs],
        );
      await world.page.screenshot({ path: join(kShotDir, `browser-composer-company-${width}x${height}.png`) });
      assert.ok(fits, `the placeholder is cut at ${width}×${height}`);
    }
    await world.page.setViewportSize(kViewport);
    await send("做一个记账 App，一周上线");
    const [start] = await world.server.waitForRequests(
      (r) => r.method === "POST" && r.path === "/api/company/autopilot",
      1,
      "the company start",
    );
    assert.deepEqual(JSON.parse(start.body), { goal: "做一个记账 App，一周上线" });
    await world.statusShown("公司已成立，大 boss 正在分配任务并开工");
    await world.page.waitForURL(`${world.base}/company`);
  });
});
