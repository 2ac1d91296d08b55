// The schedule page's task list and form: the list is loaded after the model catalogue, reloaded
// on demand, after runs and saves and when a task falls due; toggles and deletes change the entry
// they answer for; a save that fails keeps the form open with its reason.
import { useCallback, useEffect, useRef, useState } from "react";
import type { ScheduledTask } from "../../api/contract.gen";
import { api } from "../../api/commands";
import { loadModels, modelCatalog } from "../../chat/modelCatalog";
import { errorText } from "../../api/errorText";
import { chatStore } from "../../chat/chatStore";
import { dispatchPageEvent, kScheduledTasksChanged } from "../../lib/pageEvents";
import {
  dueReloadDelay,
  payloadOfForm,
  scheduleOfForm,
  validateForm,
  type ScheduleForm,
} from "./scheduleRules";

export function useScheduledTasks() {
  const [tasks, setTasks] = useState<ScheduledTask[]>([]);
  const [loading, setLoading] = useState(false);
  const [form, setForm] = useState<ScheduleForm | null>(null);
  const [running, setRunning] = useState<string | null>(null);
  const mounted = useRef(true);

  const reload = useCallback(async () => {
    setLoading(true);
    try {
      const list = await api.schedule.list();
      if (mounted.current) setTasks(list);
    } catch (error) {
      console.error("Failed to load scheduled tasks:", error);
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void (async () => {
      if (!modelCatalog.get().loaded) await loadModels();
      await reload();
    })();
    return () => {
      mounted.current = false;
    };
  }, [reload]);

  // A task run by the scheduler while the page is open shows without a reload, and so does
  // its chat in the sidebar.
  useEffect(() => {
    const wait = dueReloadDelay(tasks, Date.now());
    if (wait === null) return;
    const timer = window.setTimeout(() => {
      void reload().then(() => {
        void chatStore.loadChats();
        dispatchPageEvent(kScheduledTasksChanged);
      });
    }, wait);
    return () => window.clearTimeout(timer);
  }, [tasks, reload]);

  const toggle = async (task: ScheduledTask) => {
    try {
      const answered = await api.schedule.toggle({ id: task.id, enabled: !task.enabled });
      setTasks((list) => list.map((item) => (item.id === answered.id ? answered : item)));
    } catch (error) {
      console.error("Failed to toggle scheduled task:", error);
    }
  };

  const runNow = async (task: ScheduledTask) => {
    try {
      await api.schedule.runNow({ id: task.id });
    } catch (error) {
      console.error("Failed to run scheduled task:", error);
      window.alert(`执行失败：${errorText(error)}`);
    }
    await reload();
  };

  const remove = async (task: ScheduledTask) => {
    try {
      await api.schedule.delete({ id: task.id });
      setTasks((list) => list.filter((item) => item.id !== task.id));
    } catch (error) {
      console.error("Failed to delete scheduled task:", error);
    }
  };

  const save = async () => {
    if (!form || form.saving) return;
    const invalid = validateForm(form, new Date());
    if (invalid) return setForm({ ...form, errorText: invalid });
    setForm({ ...form, saving: true, errorText: "" });
    const fields = { name: form.name.trim(), schedule: scheduleOfForm(form), payload: payloadOfForm(form) };
    try {
      if (form.editingId) await api.schedule.update({ id: form.editingId, ...fields });
      else await api.schedule.create(fields);
      setForm(null);
      dispatchPageEvent(kScheduledTasksChanged);
      await reload();
    } catch (error) {
      console.error("Failed to save scheduled task:", error);
      setForm((open) => open && { ...open, saving: false, errorText: `保存失败：${errorText(error)}` });
    }
  };

  const run = async (task: ScheduledTask) => {
    setRunning(task.id);
    await runNow(task);
    setRunning(null);
    dispatchPageEvent(kScheduledTasksChanged);
    await chatStore.loadChats();
  };

  return { tasks, loading, form, setForm, running, reload, toggle, run, remove, save };
}
