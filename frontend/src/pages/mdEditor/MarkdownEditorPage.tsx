// The Markdown editor window's page: the back end's current target loaded as plain text, edited,
// previewed and saved back. Unsaved changes are guarded when the window closes and when another
// document is opened into the window.
import { useCallback, useEffect, useRef, useState } from "react";
import { ModalBox } from "../../controls/ModalBox";
import { closeWindow, destroyWindow } from "../../api/appWindow";
import { api } from "../../api/commands";
import type { MdEditorTarget } from "../../api/contract.gen";
import { errorText } from "../../api/errorText";
import { kMdEditorOpen, listenUntilStopped } from "../../api/events";
import { CloseIcon, EditIcon, EyeIcon } from "../../controls/icons";
import { kDragRegionAttr } from "../../controls/dragRegions";
import { previewHtml } from "./previewHtml";
import "./mdEditor.css";
import { IconButton } from "../../controls/IconButton";
import { Badge } from "../../controls/Badge";

export const kSavedFlashMs = 1600;
const kCloseRequested = "window://close-requested";

// What the open discard dialog is about: leaving the window, or loading the newly opened document.
type Confirm = "close" | "reload" | null;

const kConfirmTexts = {
  close: { title: "文档有未保存的修改，确定要退出吗？", action: "退出并丢弃修改" },
  reload: { title: "已打开另一个文档，当前文档有未保存的修改，确定要切换吗？", action: "切换并丢弃修改" },
};

export function MarkdownEditorPage() {
  const [target, setTarget] = useState<MdEditorTarget | null>(null);
  const [text, setText] = useState("");
  const [baseline, setBaseline] = useState("");
  const [saving, setSaving] = useState(false);
  const [preview, setPreview] = useState(false);
  const [savedFlash, setSavedFlash] = useState(false);
  const [error, setError] = useState("");
  const [confirm, setConfirm] = useState<Confirm>(null);
  const dirty = text !== baseline;

  // The latest values for the window-wide handlers.
  const latest = useRef({ dirty, text, target, saving });
  latest.current = { dirty, text, target, saving };

  const load = useCallback(async () => {
    try {
      const next = await api.mdEditor.getTarget();
      if (next === null) return;
      setTarget(next);
      const content = await api.mdEditor.readContent();
      setText(content);
      setBaseline(content);
      setPreview(false);
      setError("");
      document.title = next.title + " · Quenlow";
    } catch (failure) {
      setError(errorText(failure));
    }
  }, []);

  const save = useCallback(async () => {
    const { text: content, target: loaded } = latest.current;
    setSaving(true);
    try {
      await api.mdEditor.save({ content, target: loaded ?? undefined });
      setBaseline(content);
      setSavedFlash(true);
    } catch (failure) {
      setError("保存失败：" + errorText(failure));
    } finally {
      setSaving(false);
    }
  }, []);

  // Loaded on mount; a newly opened document asks first while there are unsaved changes.
  useEffect(() => {
    void load();
    return listenUntilStopped(kMdEditorOpen, () =>
      latest.current.dirty ? setConfirm("reload") : void load(),
    );
  }, [load]);

  // A close from outside the page (the system's close) is refused while dirty.
  useEffect(
    () =>
      listenUntilStopped(kCloseRequested, () =>
        latest.current.dirty ? setConfirm("close") : void destroyWindow().catch(() => {}),
      ),
    [],
  );

  useEffect(() => {
    if (!savedFlash) return;
    const timer = setTimeout(() => setSavedFlash(false), kSavedFlashMs);
    return () => clearTimeout(timer);
  }, [savedFlash]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== "s") return;
      event.preventDefault();
      if (latest.current.dirty && !latest.current.saving) void save();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [save]);

  const requestClose = () => (dirty ? setConfirm("close") : void closeWindow().catch(() => {}));
  const discard = () => {
    const which = confirm;
    setConfirm(null);
    if (which === "close") void destroyWindow().catch(() => {});
    else void load();
  };

  return (
    <div className="q-window-page q-md-editor" data-page="md-editor">
      <header className="q-window-head" {...{ [kDragRegionAttr]: "deep" }}>
        <span className="q-ellipsis q-md-editor-title">{target?.title ?? "文档编辑"}</span>
        {dirty && <Badge tone="warning">未保存</Badge>}
        {savedFlash && <Badge tone="success">已保存</Badge>}
        <span className="q-md-editor-spacer" />
        <button
          type="button"
          className={
            "q-outline-button is-solid q-md-editor-button" + (preview ? " q-md-editor-button-on" : "")
          }
          aria-pressed={preview}
          onClick={() => setPreview(!preview)}
        >
          {preview ? <EditIcon size={14} /> : <EyeIcon size={14} />}
          {preview ? "编辑" : "预览"}
        </button>
        <button
          type="button"
          className="q-outline-button is-solid q-md-editor-button q-md-editor-save"
          disabled={saving || !dirty}
          onClick={() => void save()}
        >
          {saving ? "保存中…" : "保存"}
        </button>
        <IconButton className="q-icon-button is-large q-md-editor-close" onClick={requestClose} label="关闭">
          <CloseIcon size={16} />
        </IconButton>
      </header>
      {error !== "" && (
        <div className="q-md-editor-error" role="alert">
          {error}
        </div>
      )}
      <main className="q-md-editor-body">
        {preview ? (
          <div className="q-md-editor-preview" dangerouslySetInnerHTML={{ __html: previewHtml(text) }} />
        ) : (
          <textarea
            className="q-md-editor-text"
            spellCheck={false}
            value={text}
            aria-label="文档内容"
            onChange={(event) => setText(event.target.value)}
          />
        )}
      </main>
      {confirm !== null && (
        <DiscardQuestion confirm={confirm} onCancel={() => setConfirm(null)} onDiscard={discard} />
      )}
    </div>
  );
}

// The question before unsaved text is dropped; "取消", the dimmed background and Escape keep it.
function DiscardQuestion(props: {
  confirm: "close" | "reload";
  onCancel: () => void;
  onDiscard: () => void;
}) {
  return (
    <ModalBox
      label={kConfirmTexts[props.confirm].title}
      className="q-md-editor-dialog"
      backdropClassName="q-md-editor-mask"
      onBackdrop={props.onCancel}
      onEscape={props.onCancel}
    >
      <p className="q-md-editor-dialog-title">{kConfirmTexts[props.confirm].title}</p>
      <p className="q-md-editor-dialog-note">未保存的修改将丢失。</p>
      <div className="q-md-editor-dialog-buttons">
        <button
          type="button"
          className="q-outline-button is-solid q-md-editor-button"
          data-autofocus=""
          onClick={props.onCancel}
        >
          取消
        </button>
        <button
          type="button"
          className="q-outline-button is-solid q-md-editor-button q-md-editor-danger"
          onClick={props.onDiscard}
        >
          {kConfirmTexts[props.confirm].action}
        </button>
      </div>
    </ModalBox>
  );
}
