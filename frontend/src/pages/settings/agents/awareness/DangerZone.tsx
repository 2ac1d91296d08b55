// "危险操作": the resets and the clearing of memory, each asked first, and the table of the
// confirmed actions (the import of a backup among them).
import { api } from "../../../../api/commands";

export type PendingAction = "reset_soul" | "reset_agents" | "clear_memory" | "import";

export interface ConfirmedAction {
  title: string;
  description: string;
  run: (agentId: string, zipPath: string) => Promise<unknown>;
  // The success notice for the command's answer; none for the import.
  notice: (answer: unknown) => string | null;
}

export const kConfirmedActions: Record<PendingAction, ConfirmedAction> = {
  reset_soul: {
    title: "重置协作风格？",
    description: "此操作将清除协作风格配置，可通过个性化重新选择。",
    run: (agentId) => api.agents.resetAwarenessFile({ agentId, file: "soul.md" }),
    notice: () => "协作风格已重置",
  },
  reset_agents: {
    title: "重置工作手册？",
    description: "此操作将覆盖工作手册的所有自定义修改，恢复为初始模板。",
    run: (agentId) => api.agents.resetAwarenessFile({ agentId, file: "agents.md" }),
    notice: () => "工作手册已重置为初始模板",
  },
  clear_memory: {
    title: "清空记忆？",
    description: "此操作不可恢复，所有记忆数据（包括用户画像）将被永久删除。是否继续？",
    run: (agentId) => api.agents.clearMemory({ agentId }),
    notice: (count) => `已清空 ${String(count)} 个记忆文件`,
  },
  import: {
    title: "导入备份？",
    description: "导入将覆盖当前所有意识文件，是否继续？",
    run: (agentId, zipPath) => api.agents.importAwareness({ agentId, zipPath }),
    notice: () => null,
  },
};

const kRows: readonly { title: string; desc: string; button: string; action: PendingAction }[] = [
  {
    title: "协作风格",
    desc: "清除当前协作风格配置，可通过个性化重新选择",
    button: "重置",
    action: "reset_soul",
  },
  {
    title: "工作手册",
    desc: "将工作手册恢复为初始模板，当前内容将被覆盖",
    button: "重置",
    action: "reset_agents",
  },
  {
    title: "清空记忆",
    desc: "删除用户画像、中期记忆和所有记忆日志文件，搜索索引将同步重建",
    button: "清空",
    action: "clear_memory",
  },
];

export function DangerZone({ onAction }: { onAction: (action: PendingAction) => void }) {
  return (
    <section className="q-aw-block">
      <div className="q-section-head q-aw-block-head">
        <h2>危险操作</h2>
      </div>
      <div className="q-aw-card is-danger">
        {kRows.map((row) => (
          <div key={row.action} className="q-line-row q-aw-row" data-row={`danger-${row.action}`}>
            <div className="q-aw-row-text">
              <div className="q-aw-row-title">{row.title}</div>
              <div className="q-aw-row-desc">{row.desc}</div>
            </div>
            <div className="q-aw-row-actions">
              <button
                type="button"
                className="q-text-button q-aw-button is-danger"
                onClick={() => onAction(row.action)}
              >
                {row.button}
              </button>
            </div>
          </div>
        ))}
      </div>
    </section>
  );
}
