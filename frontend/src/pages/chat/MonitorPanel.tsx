// The task monitor beside the conversation: to-dos, products, skills and MCP, memory, each a
// section that folds.
import { useState, type ComponentType, type ReactNode } from "react";
import type { TodoRecord } from "../../chat/state";
import { TodoList } from "../../chat/view/status/TodoList";
import {
  ChevronDownIcon,
  type IconProps,
  BoxIcon,
  BrainIcon,
  PanelRightIcon,
  PlugIcon,
  TodoIcon,
} from "../../controls/icons";
import { SidePanel } from "./SidePanel";
import { IconButton } from "../../controls/IconButton";

export const kNothingYet = "当前暂无";

function Section({
  icon: Icon,
  title,
  children,
}: {
  icon: ComponentType<IconProps>;
  title: string;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(true);
  return (
    <section className="q-monitor-section">
      <button
        type="button"
        className="q-row-button q-monitor-section-head"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <Icon size={14} />
        <span className="q-monitor-section-title">{title}</span>
        <ChevronDownIcon size={12} className="q-chevron" data-turned={open ? "half" : undefined} />
      </button>
      {open && <div className="q-monitor-section-body">{children}</div>}
    </section>
  );
}

export interface MonitorPanelProps {
  width: number;
  todos: TodoRecord[];
  folder: string | null;
  onCollapse: () => void;
  onResizeStart: (event: React.MouseEvent<HTMLElement>) => void;
}

export function MonitorPanel({ width, todos, folder, onCollapse, onResizeStart }: MonitorPanelProps) {
  return (
    <SidePanel width={width} label="任务监控" onResizeStart={onResizeStart}>
      <header className="q-monitor-head">
        <span>任务监控</span>
        <IconButton className="q-icon-button is-large q-monitor-collapse" onClick={onCollapse} label="收起">
          <PanelRightIcon size={15} />
        </IconButton>
      </header>
      <div className="q-monitor-body">
        <Section icon={TodoIcon} title="待办">
          {todos.length > 0 ? <TodoList todos={todos} /> : <p className="q-monitor-empty">{kNothingYet}</p>}
        </Section>
        <Section icon={BoxIcon} title="产物">
          <p className="q-monitor-caption">默认工作目录</p>
          <p className="q-ellipsis q-monitor-path" title={folder ?? undefined}>
            {folder ?? "未选择"}
          </p>
          <p className="q-monitor-empty">{kNothingYet}</p>
        </Section>
        <Section icon={PlugIcon} title="技能与 MCP">
          <p className="q-monitor-empty">{kNothingYet}</p>
        </Section>
        <Section icon={BrainIcon} title="记忆">
          <p className="q-monitor-empty">{kNothingYet}</p>
        </Section>
      </div>
    </SidePanel>
  );
}
