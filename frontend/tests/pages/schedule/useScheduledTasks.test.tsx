import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../../src/api/commands";
import type { ScheduledTask } from "../../../src/api/contract.gen";
import { modelCatalog } from "../../../src/chat/modelCatalog";
import { kScheduledTasksChanged } from "../../../src/lib/pageEvents";
import { newScheduleForm, type ScheduleForm } from "../../../src/pages/schedule/scheduleRules";
import { useScheduledTasks } from "../../../src/pages/schedule/useScheduledTasks";
import { fakeClient, type Call, type Faked } from "../../fakes/fakeClient";

const task = (id: string, enabled = true): ScheduledTask =>
  ({ id, name: id, enabled, schedule: "{}", payload: "{}", next_run: null, last_run: null }) as ScheduledTask;

type Schedule = Faked<typeof api>["schedule"];
type Script = (schedule: Schedule) => void;
const none: Script = () => {};

const validForm: ScheduleForm = { ...newScheduleForm("m1"), name: " Daily ", message: "report" };

let changes: number;
const countChange = () => (changes += 1);
beforeEach(() => {
  modelCatalog.set({ ...modelCatalog.get(), loaded: true });
  changes = 0;
  window.addEventListener(kScheduledTasksChanged, countChange);
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => window.removeEventListener(kScheduledTasksChanged, countChange));

async function mounted(script: Script) {
  const fake = fakeClient(api);
  fake.client.schedule.list.mockResolvedValue([task("a")]);
  fake.client.chat.list.mockResolvedValue([]);
  script(fake.client.schedule);
  const hook = renderHook(() => useScheduledTasks());
  await waitFor(() => expect(hook.result.current.tasks).toHaveLength(1));
  const before = fake.calls().length;
  const calls = () => fake.calls().slice(before);
  return { calls, names: () => calls().map(([path]) => path), hook };
}

describe("saving the form", () => {
  it.each<{
    name: string;
    form: ScheduleForm;
    script: Script;
    calls: string[];
    form_after: Partial<ScheduleForm> | null;
    changed: number;
  }>([
    {
      name: "a new task is created, then the list reloads",
      form: validForm,
      script: (s) => s.create.mockResolvedValue(task("b")),
      calls: ["schedule.create", "schedule.list"],
      form_after: null,
      changed: 1,
    },
    {
      name: "an edited task is updated under its id",
      form: { ...validForm, editingId: "a" },
      script: (s) => s.update.mockResolvedValue(task("a")),
      calls: ["schedule.update", "schedule.list"],
      form_after: null,
      changed: 1,
    },
    {
      name: "an invalid form calls nothing and says why",
      form: { ...validForm, message: " " },
      script: none,
      calls: [],
      form_after: { saving: false, errorText: "请输入想让昆洛帮你做什么" },
      changed: 0,
    },
    {
      name: "a refused save keeps the form open with the reason",
      form: validForm,
      script: (s) => s.create.mockRejectedValue("disk full"),
      calls: ["schedule.create"],
      form_after: { saving: false, errorText: "保存失败：disk full" },
      changed: 0,
    },
  ])("$name", async ({ form, script, calls, form_after, changed }) => {
    const { names, hook } = await mounted(script);
    act(() => hook.result.current.setForm(form));
    await act(() => hook.result.current.save());
    expect(names()).toEqual(calls);
    if (form_after === null) expect(hook.result.current.form).toBeNull();
    else expect(hook.result.current.form).toMatchObject(form_after);
    expect(changes).toBe(changed);
  });

  it("sends the trimmed name with the form's schedule and payload", async () => {
    const { calls, hook } = await mounted((s) => s.create.mockResolvedValue(task("b")));
    act(() => hook.result.current.setForm(validForm));
    await act(() => hook.result.current.save());
    expect(calls()).toEqual<Call[]>([
      [
        "schedule.create",
        {
          name: "Daily",
          schedule: { kind: "cron", expr: "00 09 * * *" },
          payload: { kind: "agentTurn", message: "report", model: "m1" },
        },
      ],
      ["schedule.list"],
    ]);
  });
});

describe("acting on a task", () => {
  it.each<{
    name: string;
    act: "run" | "toggle" | "remove";
    script: Script;
    calls: string[];
    alert: string | null;
    ids: string[];
  }>([
    {
      name: "a run reloads the list and the chats after it, and a failed run says so first",
      act: "run",
      script: (s) => s.runNow.mockRejectedValue("busy"),
      calls: ["schedule.runNow", "schedule.list", "chat.list"],
      alert: "执行失败：busy",
      ids: ["a"],
    },
    {
      name: "a toggle puts the answered entry in place of the old one",
      act: "toggle",
      script: (s) => s.toggle.mockResolvedValue(task("a", false)),
      calls: ["schedule.toggle"],
      alert: null,
      ids: ["a"],
    },
    {
      name: "a delete drops the entry",
      act: "remove",
      script: (s) => s.delete.mockResolvedValue(null),
      calls: ["schedule.delete"],
      alert: null,
      ids: [],
    },
    {
      name: "a refused delete keeps the entry",
      act: "remove",
      script: none,
      calls: ["schedule.delete"],
      alert: null,
      ids: ["a"],
    },
  ])("$name", async ({ act: action, script, calls, alert, ids }) => {
    const shown = vi.spyOn(window, "alert").mockImplementation(() => {});
    const { names, hook } = await mounted(script);
    await act(() => hook.result.current[action](task("a")));
    expect(names()).toEqual(calls);
    if (alert === null) expect(shown).not.toHaveBeenCalled();
    else expect(shown).toHaveBeenCalledWith(alert);
    expect(hook.result.current.tasks.map((t) => t.id)).toEqual(ids);
  });

  it("a toggle asks for the other state", async () => {
    const { calls, hook } = await mounted((s) => s.toggle.mockResolvedValue(task("a", false)));
    await act(() => hook.result.current.toggle(task("a")));
    expect(calls()).toEqual([["schedule.toggle", { id: "a", enabled: false }]]);
  });
});
