// The Markdown editor's decisions: what a request to load, close or leave does while there are
// unsaved changes, which key saves, and the window's title.
import type { MdEditorTarget } from "../../api/contract.gen";

// What the open discard dialog is about: leaving the window, or loading the newly opened document.
export type Confirm = "close" | "reload";

export const kConfirmTexts: Record<Confirm, { title: string; action: string }> = {
  close: { title: "文档有未保存的修改，确定要退出吗？", action: "退出并丢弃修改" },
  reload: { title: "已打开另一个文档，当前文档有未保存的修改，确定要切换吗？", action: "切换并丢弃修改" },
};

// A request to the page: another document opened into the window, a close from outside the page
// (the system's), or the page's own close button.
export type Request = "opened" | "close-requested" | "close";

// What the page does: ask first, or go ahead with loading, closing (which the host may still
// refuse) or destroying the window.
export type Step = { ask: Confirm } | { go: "load" | "close" | "destroy" };

const kGoAhead: Record<Request, Step> = {
  opened: { go: "load" },
  "close-requested": { go: "destroy" },
  close: { go: "close" },
};

export function stepOf(request: Request, dirty: boolean): Step {
  if (!dirty) return kGoAhead[request];
  return { ask: request === "opened" ? "reload" : "close" };
}

// What discarding does once the question was answered.
export const discardStep = (confirm: Confirm): "destroy" | "load" =>
  confirm === "close" ? "destroy" : "load";

// Whether a key press is the save shortcut (Ctrl+S, or Cmd+S).
export const isSaveKey = (event: Pick<KeyboardEvent, "ctrlKey" | "metaKey" | "key">): boolean =>
  (event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "s";

// The shortcut saves only unsaved text, and never twice at once.
export const canSave = (dirty: boolean, saving: boolean): boolean => dirty && !saving;

export const documentTitle = (target: Pick<MdEditorTarget, "title">): string => target.title + " · Quenlow";
