import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScheduledTask } from "../../../src/api/contract.gen";
import { modelCatalog } from "../../../src/chat/modelCatalog";
import { kScheduledTasksChanged } from "../../../src/lib/pageEvents";
import { newScheduleForm, type ScheduleForm } from "../../../src/pages/schedule/scheduleRules";
import { useScheduledTasks, type ScheduleClient } from "../../../src/pages/schedule/useScheduledTasks";
import { fakeClient, type Script } from "../../fakes/scriptedClient";
import { installBridge } from "../../fakes/fakeBridge";

const task = (id: string, enabled = true): ScheduledTask =>
  ({ id, name: id, enabled, schedule: "{}", payload: "{}", next_run: null, last_run: null }) as ScheduledTask;

const validForm: ScheduleForm = { ...newScheduleForm("m1"), name: " Daily ", message: "report" };

let changes: number;
const countChange = () => (changes += 1);
beforeEach(() => {
  modelCatalog.set({ ...modelCatalog.get(), loaded: true });
  installBridge().answer("list_chats", () => []);
  changes = 0;
  window.addEventListener(kScheduledTasksChanged, countChange);
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => window.removeEventListener(kScheduledTasksChanged, countChange));

async function mounted(script: Script<ScheduleClient["schedule"]>) {
  const fake = fakeClient<ScheduleClient>({ schedule: { list: async () => [task("a")], ...script } });
  const hook = renderHook(() => useScheduledTasks(fake.client));
  await waitFor(() => expect(hook.result.current.tasks).toHaveLength(1));
  fake.calls.length = 0;
  return { fake, hook };
}

describe("saving the form", () => {
  it.each([
    {
      name: "a new task is created, then the list reloads",
      form: validForm,
      script: { create: async () => task("b") },
      calls: ["schedule.create", "schedule.list"],
      form_after: null,
      changed: 1,
    },
    {
      name: "an edited task is updated under its id",
      form: { ...validForm, editingId: "a" },
      script: { update: async () => task("a") },
      calls: ["schedule.update", "schedule.list"],
      form_after: null,
      changed: 1,
    },
    {
      name: "an invalid form calls nothing and says why",
      form: { ...validForm, message: " " },
      script: {},
      calls: [],
      form_after: { saving: false, errorText: "请输入想让昆洛帮你做什么" },
      changed: 0,
    },
    {
      name: "a refused save keeps the form open with the reason",
      form: validForm,
      script: {
        create: async () => {
          throw "disk full";
        },
      },
      calls: ["schedule.create"],
      form_after: { saving: false, errorText: "保存失败：disk full" },
      changed: 0,
    },
  ])("$name", async ({ form, script, calls, form_after, changed }) => {
    const { fake, hook } = await mounted(script);
    act(() => hook.result.current.setForm(form));
    await act(() => hook.result.current.save());
    expect(fake.names()).toEqual(calls);
    if (form_after === null) expect(hook.result.current.form).toBeNull();
    else expect(hook.result.current.form).toMatchObject(form_after);
    expect(changes).toBe(changed);
  });

  it("sends the trimmed name with the form's schedule and payload", async () => {
    const { fake, hook } = await mounted({ create: async () => task("b") });
    act(() => hook.result.current.setForm(validForm));
    await act(() => hook.result.current.save());
    expect(fake.argsOf("schedule.create")).toEqual([
      [
        {
          name: "Daily",
          schedule: { kind: "cron", expr: "00 09 * * *" },
          payload: { kind: "agentTurn", message: "report", model: "m1" },
        },
      ],
    ]);
  });
});

describe("acting on a task", () => {
  it.each([
    {
      name: "a run reloads the list after it, and a failed run says so first",
      act: "run",
      script: {
        runNow: async () => {
          throw "busy";
        },
      },
      calls: ["schedule.runNow", "schedule.list"],
      alert: "执行失败：busy",
      ids: ["a"],
    },
    {
      name: "a toggle puts the answered entry in place of the old one",
      act: "toggle",
      script: { toggle: async () => task("a", false) },
      calls: ["schedule.toggle"],
      alert: null,
      ids: ["a"],
    },
    {
      name: "a delete drops the entry",
      act: "remove",
      script: { delete: async () => null },
      calls: ["schedule.delete"],
      alert: null,
      ids: [],
    },
    {
      name: "a refused delete keeps the entry",
      act: "remove",
      script: {},
      calls: ["schedule.delete"],
      alert: null,
      ids: ["a"],
    },
  ] as const)("$name", async ({ act: action, script, calls, alert, ids }) => {
    const shown = vi.spyOn(window, "alert").mockImplementation(() => {});
    const { fake, hook } = await mounted(script);
    await act(() => hook.result.current[action](task("a")));
    expect(fake.names()).toEqual(calls);
    if (alert === null) expect(shown).not.toHaveBeenCalled();
    else expect(shown).toHaveBeenCalledWith(alert);
    expect(hook.result.current.tasks.map((t) => t.id)).toEqual(ids);
  });

  it("a toggle asks for the other state", async () => {
    const { fake, hook } = await mounted({ toggle: async () => task("a", false) });
    await act(() => hook.result.current.toggle(task("a")));
    expect(fake.argsOf("schedule.toggle")).toEqual([[{ id: "a", enabled: false }]]);
  });
});
