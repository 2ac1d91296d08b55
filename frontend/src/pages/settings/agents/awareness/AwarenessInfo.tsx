// "意识信息": where the files live, each awareness file with its meta and actions, the daily
// logs, the search index, and backup and restore.
import { Fragment, useState, type ComponentType, type ReactNode } from "react";
import type { Agent, DailyLogGroup } from "../../../../api/contract.gen";
import {
  BookIcon,
  ChevronDownIcon,
  FileIcon,
  FolderIcon,
  MessageIcon,
  BoxIcon,
  BrainIcon,
  MicIcon,
  SearchIcon,
  UserIcon,
  type IconProps,
} from "../../../../controls/icons";
import { styleLabel } from "../agentRules";
import type { AwarenessData } from "./useAwarenessData";
import {
  dailyLogLine,
  dailyLogsMeta,
  fileMeta,
  indexMeta,
  kShownLogGroups,
  voiceMeta,
} from "./awarenessText";

export type EditorTarget = { path: string; title: string; saveKind: string };

export interface AwarenessInfoProps {
  agent: Agent;
  data: AwarenessData;
  workspace: string;
  rebuilding: boolean;
  onOpenFolder: () => void;
  onOpenEditor: (target: EditorTarget) => void;
  onStyleDialog: () => void;
  onRebuild: () => void;
  onExport: () => void;
  onImport: () => void;
}

function InfoRow(props: {
  icon: ReactNode;
  title: string;
  desc: string;
  meta?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="q-line-row q-aw-row" data-row={props.title}>
      <span className="q-icon-tile q-aw-row-icon">{props.icon}</span>
      <div className="q-aw-row-text">
        <div className="q-aw-row-title">{props.title}</div>
        <div className="q-aw-row-desc">{props.desc}</div>
        {props.meta !== undefined && props.meta !== "" && (
          <div className="q-ellipsis q-aw-row-meta">{props.meta}</div>
        )}
      </div>
      <div className="q-aw-row-actions">{props.children}</div>
    </div>
  );
}

function RowButton({
  children,
  onClick,
  disabled,
}: {
  children: ReactNode;
  onClick: () => void;
  disabled?: boolean;
}) {
  return (
    <button type="button" className="q-text-button q-aw-button" disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

function DailyLogList({ logs }: { logs: readonly DailyLogGroup[] }) {
  const [all, setAll] = useState(false);
  const shown = all ? logs : logs.slice(0, kShownLogGroups);
  return (
    <div className="q-aw-logs">
      {shown.map((group) => {
        const line = dailyLogLine(group);
        return (
          <div key={group.date} className="q-aw-log">
            <span className="q-aw-log-count">{line.count}</span>
            <span className="q-ellipsis q-aw-log-names">{line.names}</span>
            <span className="q-aw-log-date">{group.date_label}</span>
          </div>
        );
      })}
      {logs.length > kShownLogGroups && (
        <button type="button" className="q-text-button q-aw-logs-more" onClick={() => setAll(!all)}>
          {all ? "收起" : `显示更多 · ${logs.length - kShownLogGroups} 条`}
        </button>
      )}
    </div>
  );
}

// A row's action: its label, its step, and whether it is off.
interface RowAction {
  label: ReactNode;
  run: () => void;
  disabled?: boolean;
}

interface InfoRowData {
  icon: ComponentType<IconProps>;
  title: string;
  desc: string;
  meta?: ReactNode;
  actions: RowAction[];
  // What opens below the row.
  below?: ReactNode;
}

export function AwarenessInfo(props: AwarenessInfoProps) {
  const { agent, data, workspace } = props;
  const [logsOpen, setLogsOpen] = useState(false);
  const soulMeta = fileMeta(data.files, "soul.md");
  const name = agent.name;
  const view = (path: string, title: string, saveKind = "awareness", disabled = false): RowAction => ({
    label: "查看",
    run: () => props.onOpenEditor({ path, title, saveKind }),
    disabled,
  });
  const hasLogs = data.dailyLogs.length > 0;
  const rows: InfoRowData[] = [
    {
      icon: FolderIcon,
      title: "存储位置",
      desc: "所有意识文件的根目录",
      meta: data.stats ? (
        <span className="is-mono" title={data.stats.path}>
          {data.stats.path}
        </span>
      ) : undefined,
      actions: [{ label: "打开所在文件夹", run: props.onOpenFolder }],
    },
    {
      icon: MessageIcon,
      title: "协作风格",
      desc: "定义智能体的沟通和协作方式，可通过个性化选择预设风格",
      meta: soulMeta !== "" ? `${styleLabel(agent)} · ${soulMeta}` : styleLabel(agent),
      actions: [{ label: "个性化", run: props.onStyleDialog }, view("soul.md", `${name} · 协作风格`)],
    },
    {
      icon: BookIcon,
      title: "工作手册",
      desc: "定义智能体的工作规范和行为准则，可自行编辑定制",
      meta: fileMeta(data.files, "agents.md"),
      actions: [view("agents.md", `${name} · 工作手册`)],
    },
    {
      icon: UserIcon,
      title: "用户画像",
      desc: "记录你的基本信息、偏好和习惯，由智能体自动维护",
      meta: "（自动维护）",
      actions: [view("user_profile.md", "用户画像（软件级长期记忆）", "user_profile")],
    },
    {
      icon: BrainIcon,
      title: "长期记忆",
      desc: "跨会话持久保存的重要知识和结论，由智能体自动维护",
      meta: workspace !== "" ? "工作目录的中期记忆" : "未绑定工作目录",
      actions: [view("memory.md", `${name} · 长期记忆`, "mid_memory", workspace === "")],
    },
    {
      icon: MicIcon,
      title: "语音记忆",
      desc: "意识下专供系统级语音输入使用的常用表达、纠错偏好和场景提示",
      meta: voiceMeta(data.voiceText),
      actions: [view("voice.md", `${name} · 语音记忆`)],
    },
    {
      icon: FileIcon,
      title: "短期记忆",
      desc: "按天记录的对话摘要和临时笔记，由智能体自动维护",
      meta: dailyLogsMeta(data.dailyLogs),
      actions: hasLogs
        ? [
            {
              label: (
                <>
                  {logsOpen ? "收起" : "查看"}
                  <ChevronDownIcon size={12} className={logsOpen ? "q-aw-chevron is-open" : "q-aw-chevron"} />
                </>
              ),
              run: () => setLogsOpen(!logsOpen),
            },
          ]
        : [],
      below: logsOpen && hasLogs ? <DailyLogList logs={data.dailyLogs} /> : undefined,
    },
    {
      icon: SearchIcon,
      title: "索引",
      desc: "为意识文件建立本地检索索引",
      meta: indexMeta(data.index, props.rebuilding),
      actions: [
        {
          label: data.index?.status === "ready" ? "重建搜索索引" : "创建索引",
          run: props.onRebuild,
          disabled: props.rebuilding,
        },
      ],
    },
    {
      icon: BoxIcon,
      title: "备份与恢复",
      desc: "导出或导入整个意识目录（记忆文件），用于多设备同步或备份",
      actions: [
        { label: "导出", run: props.onExport },
        { label: "导入", run: props.onImport },
      ],
    },
  ];
  return (
    <section className="q-aw-block">
      <div className="q-section-head q-aw-block-head">
        <h2>意识信息</h2>
      </div>
      <div className="q-aw-card">
        {rows.map((row) => (
          <Fragment key={row.title}>
            <InfoRow icon={<row.icon size={16} />} title={row.title} desc={row.desc} meta={row.meta}>
              {row.actions.map((action, index) => (
                <RowButton key={index} disabled={action.disabled} onClick={action.run}>
                  {action.label}
                </RowButton>
              ))}
            </InfoRow>
            {row.below}
          </Fragment>
        ))}
      </div>
    </section>
  );
}
