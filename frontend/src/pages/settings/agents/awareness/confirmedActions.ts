// The awareness tab's actions that are asked first: the resets, the clearing of memory and the
// import of a backup, each with its question, its command and its success notice.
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
