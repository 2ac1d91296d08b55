// The schedule page in Chromium against the program's browser bridge, with the scripted fake as
// the account server: "每天 09:00" stores its cron text with the page's default model, which its
// card names as the pickers do (自动驾驶 for "auto"); a custom
// cron task is switched off and on; "立即执行" runs it through the real agent loop, the card shows
// its last run and the run's chat appears in the sidebar under the task's name, and choosing it
// there opens the chat page; a task due in a minute runs by itself and the open page shows its
// last run and the sidebar its chat; a task is deleted after its confirmation; the form's working
// folder, file and folder choices come from the system dialogs (answered by the program's dialog
// script) and reach the stored payload; editing reopens a task as it was saved and keeps its runs;
// "通过 Quenlow 创建" opens a new chat with the request in the composer; the page and its form pass
// the layout check at 900×600 and 2560×1440.
import assert from "node:assert/strict";
import { join } from "node:path";
import { before, describe, test } from "node:test";
import { accountRoutes, finish, inference, sse, text, userTurn } from "./account_script.mjs";
import { checkContrast } from "./contrast_check.mjs";
import { kShotDir, kViewport, withPage } from "./harness.mjs";
import { checkLayout } from "./layout_check.mjs";
import { until } from "./until.mjs";

// The chat's model when the schedule page opens: the built-in agent's own.
const kChatModel = "auto";
const kTestTimeoutMs = 300_000;
// The scheduler wakes every 30 s: a task due in a minute has run well within this.
const kSchedulerWait = { timeout: 150_000 };

describe("the schedule page in the browser", { timeout: kTestTimeoutMs }, () => {
  const world = withPage(
    [
      inference([userTurn("汇总今天的提交")], sse([text("今天有三次提交。"), finish()])),
      inference([userTurn("到点提醒喝水")], sse([text("该喝水了。"), finish()])),
      ...accountRoutes(),
    ],
    { signIn: true },
  );
  // The chat page has settled the chat's model, which it stores as the default.
  before(() =>
    until(
      async () => (await world.invoke("get_setting", { key: "default_model" })) === kChatModel,
      "the chat's model chosen",
    ),
  );

  const chip = (label) => dialog().locator(".q-schedule-chip", { hasText: label });
  const chipTitles = () => dialog().locator(".q-schedule-chip").evaluateAll((chips) => chips.map((c) => c.title));

  // Answers the next system dialog with `answer`, clicks `button` and waits for the page to have
  // the answer and to have drawn what it does with it.
  async function answerDialog(answer, button) {
    world.answerDialogs(answer);
    const answered = world.page.waitForResponse(
      (response) =>
        new URL(response.url()).pathname === "/invoke" &&
        (response.request().postData() ?? "").includes('"plugin:dialog|open"'),
    );
    await dialog().getByRole("button", { name: button, exact: true }).click();
    await answered;
    await world.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  }

  const card = (name) => world.page.getByRole("listitem", { name, exact: true });
  const dialog = () => world.page.getByRole("dialog");
  const stored = async (name) => (await world.invoke("list_scheduled_tasks")).find((t) => t.name === name);

  async function openSchedulePage() {
    const link = world.page.locator(".q-sidebar-link", { hasText: "定时任务" });
    if ((await link.count()) === 0) await world.page.getByRole("button", { name: "更多", exact: true }).click();
    await link.click();
    await world.page.waitForURL(`${world.base}/schedule`);
  }

  // Fills the open form's name and task text, then saves and waits for the new card.
  async function saveTask(name, message) {
    await dialog().getByPlaceholder("例如：每天早上整理项目进展").fill(name);
    await dialog()
      .getByPlaceholder(/输入想让昆洛帮你做的事/)
      .fill(message);
    await dialog().getByRole("button", { name: "保存", exact: true }).click();
    await dialog().waitFor({ state: "detached" });
    await card(name).waitFor();
  }

  // The contrast check, and the layout check at both sizes; over a modal, only its own controls
  // may overlap the page's.
  async function checkBothSizes(name, modal = false) {
    await checkContrast(world.page, `the schedule page's ${name}`);
    for (const [width, height] of [
      [900, 600],
      [2560, 1440],
    ]) {
      const file = join(kShotDir, `browser-schedule-${name}-${width}x${height}.png`);
      const problems = (await checkLayout(world.page, width, height, file)).filter(
        (problem) => !(modal && problem.includes(" overlaps ")),
      );
      assert.deepEqual(problems, [], `${name} at ${width}×${height}`);
    }
    await world.page.setViewportSize(kViewport);
  }

  test("an empty list, then 每天 09:00 stores its cron text and the default model", async () => {
    await openSchedulePage();
    await world.page.getByText("暂无定时任务，点击上方「新建定时任务」创建").waitFor();
    await checkBothSizes("empty");

    await world.page.getByRole("button", { name: "新建定时任务" }).click();
    await dialog().getByRole("button", { name: "每天", exact: true }).waitFor();
    assert.equal(
      await dialog().getByRole("button", { name: "每天", exact: true }).getAttribute("aria-pressed"),
      "true",
    );
    await checkBothSizes("form", true);
    await saveTask("每日整理", "整理昨天的笔记");

    const task = await stored("每日整理");
    assert.deepEqual(task.schedule, { kind: "cron", expr: "00 09 * * *" });
    assert.equal(task.cron, "00 09 * * *");
    // The page's default: the chat's model, the built-in agent's own (自动驾驶).
    assert.deepEqual(task.payload, {
      kind: "agentTurn",
      message: "整理昨天的笔记",
      model: kChatModel,
    });
    assert.equal(task.enabled, true);
    await card("每日整理").getByText("每天 · 09:00").waitFor();
    // The card names the model as the form's picker does: 自动驾驶, not its key.
    await card("每日整理").locator(".q-badge").getByText("自动驾驶", { exact: true }).waitFor();
    assert.equal(await card("每日整理").getByText(kChatModel, { exact: true }).count(), 0);
    assert.equal(await card("每日整理").getByText("上次执行：").count(), 0);
  });

  test("a custom cron task switches off and on, and 立即执行 runs it into a chat of the sidebar", async () => {
    await world.page.getByRole("button", { name: "新建定时任务" }).click();
    await dialog().getByRole("button", { name: "自定义", exact: true }).click();
    await dialog().getByRole("textbox", { name: "Cron 表达式" }).fill("*/30 8-18 * * 1-5");
    await saveTask("提交汇总", "汇总今天的提交");
    await card("提交汇总").getByText("Cron: */30 8-18 * * 1-5").waitFor();
    assert.equal((await stored("提交汇总")).cron, "*/30 8-18 * * 1-5");

    const toggle = card("提交汇总").getByRole("button", { name: "已启用" });
    await toggle.click();
    await card("提交汇总").getByRole("button", { name: "已禁用" }).waitFor();
    assert.equal((await stored("提交汇总")).enabled, false);
    await card("提交汇总").getByRole("button", { name: "已禁用" }).click();
    await card("提交汇总").getByRole("button", { name: "已启用" }).waitFor();
    const enabled = await stored("提交汇总");
    assert.equal(enabled.enabled, true);
    assert.ok(enabled.next_run, "enabling gives the task a next run");

    await card("提交汇总").getByRole("button", { name: "立即执行" }).click();
    await card("提交汇总").getByText("上次执行：").waitFor();
    const ran = await stored("提交汇总");
    assert.ok(ran.last_run, "the run is stored");
    assert.match(ran.chat_id ?? "", /^[0-9a-f-]{36}$/);

    const group = world.page.locator(".q-sidebar-section", {
      hasText: "提交汇总 · 1",
    });
    await group.locator(`.q-chat-item[data-chat-id="${ran.chat_id}"]`).waitFor();
    await checkBothSizes("list");

    await group.locator(".q-chat-item-main").click();
    await world.page.waitForURL(`${world.base}/app`);
    await world.page.locator(".q-message-assistant").filter({ hasText: "今天有三次提交。" }).waitFor();
  });

  test("a task due in a minute runs by itself and the open page shows its last run", async () => {
    await openSchedulePage();
    // Choosing "不重复" fills the next minute; the scheduler runs it after that minute has begun.
    // The save must come before that minute, so the form is filled with 20 s of it left at least.
    await until(() => new Date().getSeconds() < 40, "a minute with time left to save the task");
    await world.page.getByRole("button", { name: "新建定时任务" }).click();
    await dialog().getByRole("button", { name: "不重复", exact: true }).click();
    await saveTask("喝水提醒", "到点提醒喝水");
    const task = await stored("喝水提醒");
    assert.equal(task.schedule.kind, "at");
    assert.ok(task.next_run, "a time ahead has a next run");

    await card("喝水提醒").getByText("上次执行：").waitFor(kSchedulerWait);
    await card("喝水提醒").getByRole("button", { name: "已禁用" }).waitFor();
    const ran = await until(
      async () => (await stored("喝水提醒"))?.chat_id && (await stored("喝水提醒")),
      "the run's chat",
    );
    const chat = (await world.invoke("list_chats")).find((c) => c.id === ran.chat_id);
    assert.equal(chat?.title, "喝水提醒");
    const group = world.page.locator(".q-sidebar-section", { hasText: "喝水提醒 · 1" });
    await group.locator(`.q-chat-item[data-chat-id="${ran.chat_id}"]`).waitFor();
  });

  test("delete asks first; 取消 keeps the task and 删除 removes it", async () => {
    await card("每日整理").getByRole("button", { name: "删除" }).click();
    const confirm = world.page.getByRole("alertdialog", {
      name: "确定删除定时任务「每日整理」？",
    });
    await confirm.getByRole("button", { name: "取消" }).waitFor();
    await checkContrast(world.page, "the confirmation of a task's deletion");
    await confirm.getByRole("button", { name: "取消" }).click();
    await confirm.waitFor({ state: "detached" });
    assert.ok(await stored("每日整理"));

    await card("每日整理").getByRole("button", { name: "删除" }).click();
    await confirm.getByRole("button", { name: "删除" }).click();
    await card("每日整理").waitFor({ state: "detached" });
    await until(async () => !(await stored("每日整理")), "the task gone from the back end");
    await card("提交汇总").waitFor();
  });

  test("the working folder and the context come from the system dialogs and reach the payload", async () => {
    const work = join(world.root, "项目");
    const notes = join(work, "notes.md");
    const plan = join(work, "plan.md");
    const docs = join(work, "docs");
    await world.page.getByRole("button", { name: "新建定时任务" }).click();

    // A cancelled dialog changes nothing.
    await answerDialog(null, "选择工作目录");
    await dialog().getByRole("button", { name: "选择工作目录", exact: true }).waitFor();
    assert.deepEqual(await chipTitles(), []);

    await answerDialog(work, "选择工作目录");
    await chip("项目").waitFor();
    assert.equal(await dialog().getByRole("button", { name: "选择工作目录", exact: true }).count(), 0);
    await answerDialog([notes, plan], "添加文件上下文");
    await chip("plan.md").waitFor();
    // A path already there with the same type is not added twice.
    await answerDialog([plan], "添加文件上下文");
    await answerDialog([docs], "添加文件夹");
    await chip("docs").waitFor();
    assert.deepEqual(await chipTitles(), [work, notes, plan, docs]);
    await dialog().getByRole("button", { name: "移除 notes.md" }).click();
    await chip("notes.md").waitFor({ state: "detached" });
    await checkBothSizes("form-context", true);
    await saveTask("整理计划", "按计划整理文档");

    const task = await stored("整理计划");
    assert.deepEqual(task.payload, {
      kind: "agentTurn",
      message: "按计划整理文档",
      model: kChatModel,
      workDir: work,
      contextFiles: [plan],
      contextDirs: [docs],
    });
  });

  test("editing reopens the task as saved, stores the new schedule and keeps its runs", async () => {
    await card("整理计划").getByRole("button", { name: "编辑" }).click();
    const edit = world.page.getByRole("dialog", { name: "编辑任务" });
    await edit.getByRole("heading", { name: "编辑任务" }).waitFor();
    assert.equal(await edit.getByPlaceholder("例如：每天早上整理项目进展").inputValue(), "整理计划");
    assert.equal(await edit.getByPlaceholder(/输入想让昆洛帮你做的事/).inputValue(), "按计划整理文档");
    assert.equal(await edit.getByRole("button", { name: "每天", exact: true }).getAttribute("aria-pressed"), "true");
    assert.deepEqual(await chipTitles(), [join(world.root, "项目"), join(world.root, "项目", "plan.md"), join(world.root, "项目", "docs")]);

    // Weekly, with Sunday added to the default working days, at 18:30.
    await edit.getByRole("button", { name: "每星期", exact: true }).click();
    await edit.getByRole("button", { name: "日", exact: true }).click();
    await checkContrast(world.page, "the form's weekdays");
    await edit.getByLabel("执行时间").fill("18:30");
    await edit.getByPlaceholder("例如：每天早上整理项目进展").fill("整理计划（周）");
    const before = await stored("整理计划");
    await edit.getByRole("button", { name: "保存", exact: true }).click();
    await edit.waitFor({ state: "detached" });
    await card("整理计划（周）").getByText("每周 · 周一 周二 周三 周四 周五 周日 · 18:30").waitFor();
    const after = await stored("整理计划（周）");
    assert.equal(after.id, before.id);
    assert.deepEqual(after.schedule, { kind: "cron", expr: "30 18 * * 1,2,3,4,5,0" });
    assert.deepEqual(after.payload, before.payload);
    assert.equal(after.enabled, before.enabled);

    // A custom expression reopens as it was written, and saving it unchanged keeps the schedule
    // and the run already made.
    const custom = await stored("提交汇总");
    await card("提交汇总").getByRole("button", { name: "编辑" }).click();
    assert.equal(await edit.getByRole("button", { name: "自定义", exact: true }).getAttribute("aria-pressed"), "true");
    assert.equal(await edit.getByRole("textbox", { name: "Cron 表达式" }).inputValue(), "*/30 8-18 * * 1-5");
    await edit.getByRole("button", { name: "保存", exact: true }).click();
    await edit.waitFor({ state: "detached" });
    const saved = await stored("提交汇总");
    assert.deepEqual(saved.schedule, custom.schedule);
    assert.equal(saved.last_run, custom.last_run);
    assert.equal(saved.chat_id, custom.chat_id);

    // A one-off task whose time has passed cannot be saved unchanged.
    await card("喝水提醒").getByRole("button", { name: "编辑" }).click();
    assert.equal(await edit.getByRole("button", { name: "不重复", exact: true }).getAttribute("aria-pressed"), "true");
    await edit.getByRole("button", { name: "保存", exact: true }).click();
    await edit.getByText("执行时间需晚于当前时间").waitFor();
    await checkContrast(world.page, "the form refusing a past time");
    await edit.getByRole("button", { name: "取消", exact: true }).click();
    await edit.waitFor({ state: "detached" });
  });

  test("通过 Quenlow 创建 opens a new chat with the request in the composer", async () => {
    const chatsBefore = (await world.invoke("list_chats")).length;
    await world.page.getByRole("button", { name: "通过 Quenlow 创建" }).click();
    await world.page.waitForURL(`${world.base}/app`);
    const composer = world.page.getByRole("textbox", { name: "输入消息" });
    await until(
      async () => (await composer.inputValue()) === "我要创建一个定时任务，每【时间间隔】执行【具体任务】",
      "the request in the composer",
    );
    await until(async () => (await world.invoke("list_chats")).length === chatsBefore + 1, "a new chat");
  });
});
