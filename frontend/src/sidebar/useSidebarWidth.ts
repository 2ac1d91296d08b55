// The sidebar's width and its drag handle: 240 px at each mount; while dragging it follows the
// pointer's x, within 180..480 px.
// During a drag the page shows the column-resize cursor and selects no text.
import { useCallback, useEffect, useRef, useState } from "react";

export const kSidebarWidth = 240;
export const kMinSidebarWidth = 180;
export const kMaxSidebarWidth = 480;

export function clampSidebarWidth(x: number): number {
  return Math.min(kMaxSidebarWidth, Math.max(kMinSidebarWidth, Math.round(x)));
}

export function useSidebarWidth() {
  const [width, setWidth] = useState(kSidebarWidth);
  const dragging = useRef(false);

  const end = useCallback(() => {
    if (!dragging.current) return;
    dragging.current = false;
    document.body.style.cursor = "";
    document.body.style.userSelect = "";
  }, []);

  useEffect(() => {
    const onMove = (event: MouseEvent) => {
      if (!dragging.current) return;
      setWidth(clampSidebarWidth(event.clientX));
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", end);
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", end);
      end();
    };
  }, [end]);

  const startDrag = useCallback((event: React.MouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    dragging.current = true;
    document.body.style.cursor = "col-resize";
    document.body.style.userSelect = "none";
  }, []);

  return { width, startDrag };
}
