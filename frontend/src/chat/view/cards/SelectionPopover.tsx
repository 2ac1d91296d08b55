// A small bar over text selected in the chat column: copy it as plain text, or add it to the
// composer's input.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { CopyIcon, MessageIcon } from "../../../controls/icons";
import { copyText } from "../clipboard";
import "../chatView.css";

export const kAppendTextEvent = "quenlow:append-text";
export const kChatColumnId = "chat-main-column";
const kCopiedMs = 1200;
const kMargin = 8;

function isEditable(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) return true;
  return element instanceof HTMLElement && element.isContentEditable;
}

// Where the bar goes for a selection's rectangle and the bar's own size, in viewport pixels.
export function popoverPosition(
  rect: { top: number; bottom: number; left: number; width: number },
  size: { width: number; height: number },
  viewportWidth: number,
): { top: number; left: number } {
  const left = Math.min(
    Math.max(rect.left + rect.width / 2 - size.width / 2, kMargin),
    Math.max(kMargin, viewportWidth - size.width - kMargin),
  );
  const top = rect.top > size.height + kMargin ? rect.top - size.height - 4 : rect.bottom + 4;
  return { top, left };
}

// The trimmed selected text when the popover may show for it, else null.
function selectedChatText(): string | null {
  if (isEditable(document.activeElement)) return null;
  const selection = document.getSelection();
  const text = selection?.toString() ?? "";
  if (!selection || text === "" || !selection.anchorNode) return null;
  const node = selection.anchorNode;
  const anchor = node.nodeType === Node.TEXT_NODE ? node.parentElement : (node as Element);
  if (!anchor || !anchor.closest(`#${kChatColumnId}`)) return null;
  if (anchor.closest("input, textarea, [contenteditable='true']")) return null;
  const trimmed = text.trim();
  return trimmed === "" ? null : trimmed;
}

export function SelectionPopover() {
  const [text, setText] = useState<string | null>(null);
  const [visible, setVisible] = useState(false);
  const [position, setPosition] = useState<{ top: number; left: number } | null>(null);
  const [copied, setCopied] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const stopCopied = () => {
    if (copiedTimer.current !== null) clearTimeout(copiedTimer.current);
    copiedTimer.current = null;
    setCopied(false);
  };
  const hide = useCallback(() => {
    setText(null);
    setVisible(false);
    setPosition(null);
  }, []);

  useEffect(() => {
    const onSelection = () => {
      stopCopied();
      const next = selectedChatText();
      if (next === null) hide();
      else setText(next);
    };
    const onMouseDown = (event: MouseEvent) => {
      if (ref.current && event.target instanceof Node && ref.current.contains(event.target)) return;
      hide();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") hide();
    };
    document.addEventListener("selectionchange", onSelection);
    document.addEventListener("mousedown", onMouseDown, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("selectionchange", onSelection);
      document.removeEventListener("mousedown", onMouseDown, true);
      document.removeEventListener("keydown", onKey);
      stopCopied();
    };
  }, [hide]);

  useLayoutEffect(() => {
    if (text === null || !ref.current) return;
    const selection = document.getSelection();
    if (!selection || selection.rangeCount === 0) return;
    const rect = selection.getRangeAt(0).getBoundingClientRect();
    const own = ref.current.getBoundingClientRect();
    setPosition(popoverPosition(rect, { width: own.width, height: own.height }, window.innerWidth));
    const frame = requestAnimationFrame(() => setVisible(true));
    return () => cancelAnimationFrame(frame);
  }, [text]);

  if (text === null) return null;
  const copy = () => {
    void copyText(text);
    stopCopied();
    setCopied(true);
    copiedTimer.current = setTimeout(() => setCopied(false), kCopiedMs);
  };
  const append = () => {
    window.dispatchEvent(new CustomEvent(kAppendTextEvent, { detail: text }));
    hide();
  };
  return (
    <div
      ref={ref}
      className="q-selection"
      data-visible={visible ? "true" : undefined}
      style={position ? { top: position.top, left: position.left } : { top: -9999, left: -9999 }}
    >
      <button type="button" onMouseDown={(event) => event.preventDefault()} onClick={copy}>
        <CopyIcon size={12} />
        {copied ? "已复制" : "复制纯文本"}
      </button>
      <button type="button" onMouseDown={(event) => event.preventDefault()} onClick={append}>
        <MessageIcon size={12} />
        添加到对话
      </button>
    </div>
  );
}
