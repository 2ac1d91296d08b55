// The panel beside the conversation: its width, and the handle on its left edge that resizes it.
import type { ReactNode } from "react";

export interface SidePanelProps {
  width: number;
  label: string;
  onResizeStart: (event: React.MouseEvent<HTMLElement>) => void;
  children: ReactNode;
}

export function SidePanel({ width, label, onResizeStart, children }: SidePanelProps) {
  return (
    <aside className="q-monitor" style={{ width }} aria-label={label}>
      <div
        className="q-resize-handle q-monitor-handle"
        title="拖动调整面板宽度"
        role="separator"
        aria-orientation="vertical"
        onMouseDown={onResizeStart}
      />
      {children}
    </aside>
  );
}
