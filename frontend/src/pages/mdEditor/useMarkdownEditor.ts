// The Markdown editor window's state and calls: the back end's current target loaded as plain
// text, edited and saved back naming the target it loaded; a newly opened document and a close
// ask first while there are unsaved changes.
import { useCallback, useEffect, useRef, useState } from "react";
import { closeWindow, destroyWindow } from "../../api/appWindow";
import { api } from "../../api/commands";
import type { MdEditorTarget } from "../../api/contract.gen";
import { errorText } from "../../api/errorText";
import { kMdEditorOpen, listenUntilStopped } from "../../api/events";
import {
  canSave,
  discardStep,
  documentTitle,
  isSaveKey,
  stepOf,
  type Confirm,
  type Step,
} from "./mdEditorRules";

export const kSavedFlashMs = 1600;
const kCloseRequested = "window://close-requested";

// The calls the editor makes: its commands and the window's close and destroy.
export const kMdEditorHost = { mdEditor: api.mdEditor, closeWindow, destroyWindow };
export function useMarkdownEditor() {
  const [target, setTarget] = useState<MdEditorTarget | null>(null);
  const [text, setText] = useState("");
  const [baseline, setBaseline] = useState("");
  const [saving, setSaving] = useState(false);
  const [preview, setPreview] = useState(false);
  const [savedFlash, setSavedFlash] = useState(false);
  const [error, setError] = useState("");
  const [confirm, setConfirm] = useState<Confirm | null>(null);
  const dirty = text !== baseline;

  // The latest values for the window-wide handlers.
  const latest = useRef({ dirty, text, target, saving });
  latest.current = { dirty, text, target, saving };

  const load = useCallback(async () => {
    try {
      const next = await kMdEditorHost.mdEditor.getTarget();
      if (next === null) return;
      setTarget(next);
      const content = await kMdEditorHost.mdEditor.readContent();
      setText(content);
      setBaseline(content);
      setPreview(false);
      setError("");
      document.title = documentTitle(next);
    } catch (failure) {
      setError(errorText(failure));
    }
  }, []);

  const save = useCallback(async () => {
    const { text: content, target: loaded } = latest.current;
    setSaving(true);
    try {
      await kMdEditorHost.mdEditor.save({ content, target: loaded ?? undefined });
      setBaseline(content);
      setSavedFlash(true);
    } catch (failure) {
      setError("保存失败：" + errorText(failure));
    } finally {
      setSaving(false);
    }
  }, []);

  const take = useCallback(
    (step: Step) => {
      if ("ask" in step) setConfirm(step.ask);
      else if (step.go === "load") void load();
      else if (step.go === "close") void kMdEditorHost.closeWindow().catch(() => {});
      else void kMdEditorHost.destroyWindow().catch(() => {});
    },
    [load],
  );

  // Loaded on mount; a newly opened document asks first while there are unsaved changes.
  useEffect(() => {
    void load();
    return listenUntilStopped(kMdEditorOpen, () => take(stepOf("opened", latest.current.dirty)));
  }, [load, take]);

  // A close from outside the page (the system's close) is refused while dirty.
  useEffect(
    () => listenUntilStopped(kCloseRequested, () => take(stepOf("close-requested", latest.current.dirty))),
    [take],
  );

  useEffect(() => {
    if (!savedFlash) return;
    const timer = setTimeout(() => setSavedFlash(false), kSavedFlashMs);
    return () => clearTimeout(timer);
  }, [savedFlash]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isSaveKey(event)) return;
      event.preventDefault();
      if (canSave(latest.current.dirty, latest.current.saving)) void save();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [save]);

  const requestClose = () => take(stepOf("close", dirty));
  const discard = () => {
    const which = confirm;
    setConfirm(null);
    if (which !== null) take({ go: discardStep(which) });
  };

  return {
    target,
    text,
    setText,
    dirty,
    saving,
    preview,
    setPreview,
    savedFlash,
    error,
    confirm,
    cancelConfirm: () => setConfirm(null),
    save,
    requestClose,
    discard,
  };
}
