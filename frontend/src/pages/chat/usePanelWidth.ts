// The monitor panel's width while the user drags its left edge: at least 260 px, at most three
// quarters of the window; dragging left widens it. Not stored: a new page starts at the default.
import { useCallback, useEffect, useRef, useState } from "react";

export const kMinPanelWidth = 260;
export const kMeasuredFallbackWidth = 320;

export function dragPanelWidth(startX: number, startWidth: number, x: number, windowWidth: number): number {
  const maximum = Math.round(windowWidth * 0.75);
  return Math.min(maximum, Math.max(kMinPanelWidth, startWidth + (startX - x)));
}

export function usePanelWidth() {
  const [width, setWidth] = useState<number | null>(null);
  const drag = useRef<{ x: number; width: number } | null>(null);
  const stop = useRef<(() => void) | null>(null);

  useEffect(() => () => stop.current?.(), []);

  const start = useCallback((event: React.MouseEvent<HTMLElement>) => {
    event.preventDefault();
    const panel = event.currentTarget.parentElement;
    const measured = panel?.getBoundingClientRect().width;
    drag.current = { x: event.clientX, width: measured && measured > 0 ? measured : kMeasuredFallbackWidth };
    document.body.style.cursor = "col-resize";
    document.body.style.userSelect = "none";
    const onMove = (move: MouseEvent) => {
      const from = drag.current;
      if (from) setWidth(dragPanelWidth(from.x, from.width, move.clientX, window.innerWidth));
    };
    const onUp = () => stop.current?.();
    stop.current = () => {
      drag.current = null;
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
      document.body.style.cursor = "";
      document.body.style.userSelect = "";
      stop.current = null;
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
  }, []);

  return { width, start };
}
