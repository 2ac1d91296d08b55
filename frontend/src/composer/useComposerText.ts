// The composer's text and its text area: the height that fits the text, a caret a menu sets,
// the page's append and focus events.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { onAppendText } from "./appendText";
import { appendLine } from "./triggers";

export const kFocusInputEvent = "quenlow:focus-input";

const kMinHeight = 44;
const kMaxHeight = 240;

// Sets the text area's height to what its text or placeholder needs, within the bounds, and keeps
// the mirror behind it at the same scroll position.
function fitHeight(area: HTMLTextAreaElement, mirror: HTMLElement | null): void {
  area.style.height = "auto";
  area.style.height = `${Math.max(kMinHeight, Math.min(area.scrollHeight, kMaxHeight))}px`;
  if (mirror) mirror.scrollTop = area.scrollTop;
}

export interface ComposerText {
  text: string;
  setText: (text: string | ((current: string) => string)) => void;
  area: React.RefObject<HTMLTextAreaElement | null>;
  mirror: React.RefObject<HTMLDivElement | null>;
  // Replaces the text, puts the caret at `caret` (the end by default) and focuses the area.
  edit: (next: string, caret?: number) => void;
  // The caret goes to `caret` once the text area shows the next text.
  placeCaret: (caret: number) => void;
  focus: () => void;
}

function useFittedHeight(
  area: React.RefObject<HTMLTextAreaElement | null>,
  mirror: React.RefObject<HTMLDivElement | null>,
  pendingCaret: React.RefObject<number | null>,
  text: string,
  placeholder: string,
): void {
  // The text area fits its content (its placeholder while empty) between one row and 240 px; a
  // caret set by a menu goes in once the new text is there.
  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    fitHeight(element, mirror.current);
    if (pendingCaret.current !== null) {
      element.setSelectionRange(pendingCaret.current, pendingCaret.current);
      pendingCaret.current = null;
    }
  }, [area, mirror, pendingCaret, text, placeholder]);

  // It fits again whenever its width changes (the window or the panels beside it).
  useEffect(() => {
    const element = area.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    let width = element.clientWidth;
    const observer = new ResizeObserver(() => {
      if (element.clientWidth === width) return;
      width = element.clientWidth;
      fitHeight(element, mirror.current);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [area, mirror]);
}

function usePageTextEvents(
  setText: ComposerText["setText"],
  area: React.RefObject<HTMLTextAreaElement | null>,
): void {
  useEffect(() => {
    const stopAppending = onAppendText((appended) => {
      setText((current) => appendLine(current, appended));
      area.current?.focus();
    });
    let frame = 0;
    const onFocusInput = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => area.current?.focus());
    };
    window.addEventListener(kFocusInputEvent, onFocusInput);
    return () => {
      stopAppending();
      window.removeEventListener(kFocusInputEvent, onFocusInput);
      cancelAnimationFrame(frame);
    };
  }, [setText, area]);
}

export function useComposerText(placeholder: string): ComposerText {
  const [text, setText] = useState("");
  const area = useRef<HTMLTextAreaElement>(null);
  const mirror = useRef<HTMLDivElement>(null);
  const pendingCaret = useRef<number | null>(null);
  useFittedHeight(area, mirror, pendingCaret, text, placeholder);
  usePageTextEvents(setText, area);

  const placeCaret = useCallback((caret: number) => {
    pendingCaret.current = caret;
  }, []);
  const focus = useCallback(() => area.current?.focus(), []);
  const edit = useCallback((next: string, caret?: number) => {
    setText(next);
    pendingCaret.current = caret ?? next.length;
    area.current?.focus();
  }, []);
  return { text, setText, area, mirror, edit, placeCaret, focus };
}
