// The schedule page: the user's scheduled tasks with their schedule, next and last run, and the
// form that creates or edits one; each task can be run at once, switched on or off and deleted.
import { useState } from "react";
import { useNavigate } from "react-router";
import type { ScheduledTask } from "../../api/contract.gen";
import { chatStore } from "../../chat/chatStore";
import { modelCatalog, type CatalogModel } from "../../chat/modelCatalog";
import { kAppendTextEvent } from "../../composer/ChatInput";
import { ConfirmDialog } from "../../controls/ConfirmDialog";
import {
  EditIcon,
  PlayIcon,
  PlusIcon,
  MessageIcon,
  RefreshIcon,
  SpinnerIcon,
  BinIcon,
} from "../../controls/icons";
import { dispatchPageEvent, kScheduledTasksChanged } from "../../lib/pageEvents";
import { useSignal } from "../../lib/signal";
import { ScheduleFormDialog } from "./ScheduleFormDialog";
import {
  describeSchedule,
  formatTaskTime,
  formOfTask,
  newScheduleForm,
  readPayload,
  readScheduleSpec,
} from "./scheduleRules";
import { useScheduledTasks } from "./useScheduledTasks";
import { SubpageHead } from "../SubpageHead";
import "./schedule.css";
import { IconButton } from "../../controls/IconButton";
import { Badge } from "../../controls/Badge";
import { modelKeyLabel } from "../../pickers/routing";

const kCreateThroughChat = "我要创建一个定时任务，每【时间间隔】执行【具体任务】";

// The chat's model, else the first chat model of the catalogue, else none.
function defaultModel(models: readonly CatalogModel[]): string {
  const current = chatStore.get().currentModel;
  if (current) return current;
  return models.find((m) => (m.category ?? "chat") === "chat")?.key ?? "";
}

export function SchedulePage() {
  const navigate = useNavigate();
  const { models } = useSignal(modelCatalog);
  const { tasks, loading, form, setForm, running, reload, toggle, run, remove, save } = useScheduledTasks();
  const [deleting, setDeleting] = useState<ScheduledTask | null>(null);

  const createThroughChat = async () => {
    const chat = await chatStore.createChat();
    if (!chat) return;
    navigate("/app");
    window.dispatchEvent(new CustomEvent(kAppendTextEvent, { detail: kCreateThroughChat }));
  };

  const confirmDelete = () => {
    const task = deleting;
    setDeleting(null);
    if (task) void remove(task).then(() => dispatchPageEvent(kScheduledTasksChanged));
  };

  return (
    <div className="q-page q-subpage" data-page="schedule">
      <div className="q-schedule-column">
        <SubpageHead
          title="定时任务"
          lead="创建按计划自动执行的 AI 任务，到点自动新建会话并完成"
          className="q-schedule-head"
        >
          <div className="q-schedule-actions">
            <button
              type="button"
              className="q-button-secondary"
              title="刷新任务列表"
              onClick={() => void reload()}
            >
              <RefreshIcon size={14} className={loading ? "q-spin" : undefined} />
              刷新
            </button>
            <button type="button" className="q-button-secondary" onClick={() => void createThroughChat()}>
              <MessageIcon size={14} />
              通过 Quenlow 创建
            </button>
            <button
              type="button"
              className="q-button-allow"
              onClick={() => setForm(newScheduleForm(defaultModel(models)))}
            >
              <PlusIcon size={14} />
              新建定时任务
            </button>
          </div>
        </SubpageHead>

        {tasks.length === 0 ? (
          <div className="q-empty-state q-schedule-empty">暂无定时任务，点击上方「新建定时任务」创建</div>
        ) : (
          <ul className="q-plain-list" aria-label="定时任务列表">
            {tasks.map((task) => (
              <TaskCard
                key={task.id}
                task={task}
                models={models}
                running={running === task.id}
                onRun={() => void run(task)}
                onEdit={() => setForm(formOfTask(task, defaultModel(models)))}
                onToggle={() => void toggle(task)}
                onDelete={() => setDeleting(task)}
              />
            ))}
          </ul>
        )}
      </div>

      {form && (
        <ScheduleFormDialog
          form={form}
          models={models}
          onChange={setForm}
          onSave={() => void save()}
          onClose={() => setForm(null)}
        />
      )}
      <ConfirmDialog
        open={deleting !== null}
        title={`确定删除定时任务「${deleting?.name ?? ""}」？`}
        danger
        confirmText="删除"
        onConfirm={confirmDelete}
        onCancel={() => setDeleting(null)}
      />
    </div>
  );
}

interface TaskCardProps {
  task: ScheduledTask;
  models: readonly CatalogModel[];
  running: boolean;
  onRun: () => void;
  onEdit: () => void;
  onToggle: () => void;
  onDelete: () => void;
}

function TaskCard({ task, models, running, onRun, onEdit, onToggle, onDelete }: TaskCardProps) {
  const payload = readPayload(task.payload);
  const spec = readScheduleSpec(task.schedule);
  const name = task.name || "未命名任务";
  return (
    <li
      className={task.enabled ? "q-card q-schedule-card" : "q-card q-schedule-card is-off"}
      aria-label={name}
    >
      <div className="q-grow">
        <div className="q-inline-row q-schedule-card-title">
          <span className="q-ellipsis q-schedule-card-name">{name}</span>
          {payload.model && <Badge>{modelKeyLabel(payload.model, models)}</Badge>}
        </div>
        <div className="q-schedule-card-times">
          {spec && <span>{describeSchedule(spec)}</span>}
          <span>下次执行：{formatTaskTime(task.next_run)}</span>
          {task.last_run && <span>上次执行：{formatTaskTime(task.last_run)}</span>}
        </div>
        {payload.message && <p className="q-clamp q-schedule-card-message">{payload.message}</p>}
      </div>
      <div className="q-schedule-card-actions">
        <IconButton
          className="q-icon-button q-schedule-icon-button"
          disabled={running}
          onClick={onRun}
          label="立即执行"
        >
          {running ? <SpinnerIcon size={15} className="q-spin" /> : <PlayIcon size={15} />}
        </IconButton>
        <IconButton className="q-icon-button q-schedule-icon-button" onClick={onEdit} label="编辑">
          <EditIcon size={15} />
        </IconButton>
        <button
          type="button"
          className={
            task.enabled ? "q-outline-button q-schedule-switch is-on" : "q-outline-button q-schedule-switch"
          }
          aria-pressed={task.enabled}
          onClick={onToggle}
        >
          {task.enabled ? "已启用" : "已禁用"}
        </button>
        <IconButton
          className="q-icon-button q-schedule-icon-button is-danger"
          onClick={onDelete}
          label="删除"
        >
          <BinIcon size={15} />
        </IconButton>
      </div>
    </li>
  );
}
