// The create/edit form of a scheduled task, a modal over the schedule page: name, the repeat
// kind with its inputs, the agent's task with working folder and context, and the model.
import { useState } from "react";
import { createPortal } from "react-dom";
import type { CatalogModel } from "../../chat/modelCatalog";
import { CloseIcon, FileIcon, FolderIcon } from "../../controls/icons";
import { useDiscardGuard } from "../../controls/useDiscardGuard";
import { ModalBox } from "../../controls/ModalBox";
import { ModelPicker } from "../../pickers/ModelPicker";
import { useFormPaths } from "./useFormPaths";
import {
  lastPathComponent,
  repeatKinds,
  weekdayButtons,
  withRepeatKind,
  kMaxIntervalMinutes,
  type ScheduleForm,
} from "./scheduleRules";

export interface ScheduleFormDialogProps {
  form: ScheduleForm;
  models: readonly CatalogModel[];
  onChange: (form: ScheduleForm) => void;
  onSave: () => void;
  onClose: () => void;
}

export function ScheduleFormDialog({ form, models, onChange, onSave, onClose }: ScheduleFormDialogProps) {
  const set = (fields: Partial<ScheduleForm>) => onChange({ ...form, ...fields });
  const close = () => {
    if (!form.saving) onClose();
  };
  // Escape asks first once the form differs from what it opened with; nothing closes it while it
  // saves.
  const [opened] = useState(() => formFields(form));
  const guard = useDiscardGuard(formFields(form) !== opened, close);

  const { chooseWorkDir, addContext } = useFormPaths(form, set);

  return createPortal(
    <>
      <ModalBox
        label={form.editingId ? "编辑任务" : "新建定时任务"}
        className="q-schedule-dialog"
        backdropClassName="q-schedule-backdrop"
        onBackdrop={close}
        onEscape={form.saving ? undefined : guard.onEscape}
      >
        <div className="q-schedule-dialog-head">
          <div>
            <h2>{form.editingId ? "编辑任务" : "新建定时任务"}</h2>
            <p>设置执行计划与任务内容，到点自动新建会话执行</p>
          </div>
          <button
            type="button"
            className="q-icon-button q-schedule-icon-button"
            aria-label="关闭"
            onClick={close}
          >
            <CloseIcon size={16} />
          </button>
        </div>

        <div className="q-schedule-dialog-body">
          <label className="q-form-row q-schedule-field">
            <span className="q-schedule-label">任务名称</span>
            <input
              value={form.name}
              placeholder="例如：每天早上整理项目进展"
              onChange={(event) => set({ name: event.target.value })}
            />
          </label>

          <div className="q-form-row q-schedule-field">
            <span className="q-schedule-label">计划时间</span>
            <div className="q-schedule-kinds" role="group" aria-label="计划时间">
              {repeatKinds.map((kind) => (
                <button
                  key={kind.value}
                  type="button"
                  className={form.repeatKind === kind.value ? "is-active" : ""}
                  aria-pressed={form.repeatKind === kind.value}
                  onClick={() => onChange(withRepeatKind(form, kind.value, new Date()))}
                >
                  {kind.label}
                </button>
              ))}
            </div>
            <RepeatInputs form={form} set={set} />
          </div>

          <div className="q-form-row q-schedule-field">
            <span className="q-schedule-label">想让昆洛帮你做什么</span>
            <div className="q-schedule-context">
              {form.workDir ? (
                <span className="q-schedule-chip" title={form.workDir}>
                  <FolderIcon size={13} />
                  {lastPathComponent(form.workDir)}
                  <button type="button" aria-label="移除工作目录" onClick={() => set({ workDir: null })}>
                    <CloseIcon size={11} />
                  </button>
                </span>
              ) : (
                <button
                  type="button"
                  className="q-outline-button q-schedule-small"
                  onClick={() => void chooseWorkDir()}
                >
                  <FolderIcon size={13} />
                  选择工作目录
                </button>
              )}
              <button
                type="button"
                className="q-outline-button q-schedule-small"
                onClick={() => void addContext("file")}
              >
                <FileIcon size={13} />
                添加文件上下文
              </button>
              <button
                type="button"
                className="q-outline-button q-schedule-small"
                onClick={() => void addContext("folder")}
              >
                <FolderIcon size={13} />
                添加文件夹
              </button>
              {form.contextItems.map((item) => (
                <span key={`${item.type}:${item.path}`} className="q-schedule-chip" title={item.path}>
                  {item.type === "file" ? <FileIcon size={13} /> : <FolderIcon size={13} />}
                  {lastPathComponent(item.path)}
                  <button
                    type="button"
                    aria-label={`移除 ${lastPathComponent(item.path)}`}
                    onClick={() => set({ contextItems: form.contextItems.filter((other) => other !== item) })}
                  >
                    <CloseIcon size={11} />
                  </button>
                </span>
              ))}
            </div>
            <textarea
              rows={5}
              value={form.message}
              placeholder="输入想让昆洛帮你做的事，例如：阅读项目 README，梳理模块结构并输出到 docs/overview.md"
              onChange={(event) => set({ message: event.target.value })}
            />
            <div className="q-schedule-model-row">
              <ModelPicker
                mode="chat"
                models={models}
                selected={{ chat: form.model }}
                onSelect={(key) => set({ model: key })}
              />
              <span className="q-schedule-note">到点将自动新建会话并执行</span>
            </div>
          </div>

          {form.errorText && (
            <div className="q-schedule-error" role="alert">
              {form.errorText}
            </div>
          )}
        </div>

        <div className="q-schedule-dialog-foot">
          <button type="button" className="q-button-secondary" disabled={form.saving} onClick={close}>
            取消
          </button>
          <button type="button" className="q-button-allow" disabled={form.saving} onClick={onSave}>
            {form.saving ? "保存中…" : "保存"}
          </button>
        </div>
      </ModalBox>
      {guard.question}
    </>,
    document.body,
  );
}

// What the user has entered, without the form's own state of the moment.
const formFields = ({ errorText: _error, saving: _saving, ...fields }: ScheduleForm) =>
  JSON.stringify(fields);

function RepeatInputs({ form, set }: { form: ScheduleForm; set: (fields: Partial<ScheduleForm>) => void }) {
  const timeField = (
    <input
      type="time"
      aria-label="执行时间"
      value={form.timeOfDay}
      onChange={(event) => set({ timeOfDay: event.target.value || "09:00" })}
    />
  );
  switch (form.repeatKind) {
    case "once":
      return (
        <div className="q-schedule-inputs">
          <input
            type="date"
            aria-label="执行日期"
            value={form.onceDate}
            onChange={(event) => set({ onceDate: event.target.value })}
          />
          <input
            type="time"
            aria-label="执行时间"
            value={form.onceTime}
            onChange={(event) => set({ onceTime: event.target.value })}
          />
        </div>
      );
    case "interval":
      return (
        <div className="q-schedule-inputs">
          <input
            type="number"
            aria-label="间隔分钟数"
            min={1}
            max={kMaxIntervalMinutes}
            value={form.intervalMinutes || ""}
            onChange={(event) => set({ intervalMinutes: Number(event.target.value) || 0 })}
          />
          <span>分钟</span>
        </div>
      );
    case "daily":
      return <div className="q-schedule-inputs">{timeField}</div>;
    case "weekly":
      return (
        <div className="q-schedule-inputs">
          {timeField}
          <div className="q-schedule-days" role="group" aria-label="星期">
            {weekdayButtons.map(({ day, label }) => {
              const on = form.weekdays.includes(day);
              return (
                <button
                  key={day}
                  type="button"
                  className={on ? "is-active" : ""}
                  aria-pressed={on}
                  onClick={() =>
                    set({ weekdays: on ? form.weekdays.filter((d) => d !== day) : [...form.weekdays, day] })
                  }
                >
                  {label}
                </button>
              );
            })}
          </div>
        </div>
      );
    case "monthly":
      return (
        <div className="q-schedule-inputs is-column">
          {timeField}
          <div className="q-schedule-month" role="group" aria-label="日期">
            {Array.from({ length: 31 }, (_, i) => i + 1).map((day) => (
              <button
                key={day}
                type="button"
                className={form.dayOfMonth === day ? "is-active" : ""}
                aria-pressed={form.dayOfMonth === day}
                onClick={() => set({ dayOfMonth: day })}
              >
                {day}
              </button>
            ))}
          </div>
        </div>
      );
    case "weekdays":
      return (
        <div className="q-schedule-inputs">
          {timeField}
          <span className="q-schedule-note">仅周一至周五执行，遇到法定节假日自动跳过</span>
        </div>
      );
    case "custom":
      return (
        <div className="q-schedule-inputs">
          <input
            className="q-schedule-cron"
            aria-label="Cron 表达式"
            value={form.cronText}
            placeholder="Cron 表达式，例如 0 9 * * 1-5"
            onChange={(event) => set({ cronText: event.target.value })}
          />
          <input
            aria-label="时区"
            value={form.cronZone}
            placeholder="Asia/Shanghai"
            onChange={(event) => set({ cronZone: event.target.value })}
          />
        </div>
      );
  }
}
