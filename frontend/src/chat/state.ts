// The chat store's state record and the small record types it holds.
import type {
  AgentRefItem,
  ArtifactItem,
  Chat,
  ContextUsageReport,
  IndexProgress,
  PermissionRequestPayload,
} from "../api/contract.gen";
import type { DisplayMessage, MessageSegment, ToolCallView } from "./messages";
import type { TurnState } from "./turn";

export interface TodoRecord {
  id: string;
  content: string;
  status: string;
  depends_on: string[];
}

export interface QuestPlan {
  status: "draft";
  plan: string;
}

export interface QuestGoal {
  objective?: string;
  status: string;
  round: number;
}

export interface SubagentRecord {
  id: string;
  name?: string;
  role?: string;
  status: string;
  task?: string;
}

export type ContextUsageRecord = Omit<ContextUsageReport, "categories"> & {
  categories?: ContextUsageReport["categories"];
};

// The store's state. The streaming fields and `permissionRequest` show the open chat's turn
// (`turns` holds every chat's); the other per-chat fields belong to `currentChatId`.
export interface ChatStoreState {
  chats: Chat[];
  currentChatId: string | null;
  messages: DisplayMessage[];
  // Stored rows of the open chat above `messages` are still to be read (a long chat opens with
  // its last rows).
  hasOlderMessages: boolean;
  streaming: boolean;
  streamingText: string;
  streamingReasoning: string;
  streamSegments: MessageSegment[];
  currentModel: string;
  toolCalls: ToolCallView[];
  todos: TodoRecord[];
  permissionRequest: PermissionRequestPayload | null;
  interrupted: boolean;
  // The id the open chat's live reply takes as a message when its turn ends.
  replyId: string;
  toolStartedAt: number | null;
  textPhaseStartedAt: number | null;
  questPlan: QuestPlan | null;
  questGoal: QuestGoal | null;
  subagents: SubagentRecord[];
  artifacts: ArtifactItem[];
  canvasFile: string | null;
  agentRefs: AgentRefItem[];
  indexProgress: IndexProgress | null;
  compacting: boolean;
  contextUsage: ContextUsageRecord | null;
  compactNotice: string | null;
  turns: Readonly<Record<string, TurnState>>;
}

export function initialChatState(): ChatStoreState {
  return {
    chats: [],
    currentChatId: null,
    messages: [],
    hasOlderMessages: false,
    streaming: false,
    streamingText: "",
    streamingReasoning: "",
    streamSegments: [],
    currentModel: "",
    toolCalls: [],
    todos: [],
    permissionRequest: null,
    interrupted: false,
    replyId: "",
    toolStartedAt: null,
    textPhaseStartedAt: null,
    questPlan: null,
    questGoal: null,
    subagents: [],
    artifacts: [],
    canvasFile: null,
    agentRefs: [],
    indexProgress: null,
    compacting: false,
    contextUsage: null,
    compactNotice: null,
    turns: {},
  };
}

// Pinned chats first, then by `updated_at`, newest first (compared as text).
export function sortChats(chats: Chat[]): Chat[] {
  return [...chats].sort((a, b) => {
    if (a.pinned !== b.pinned) return a.pinned ? -1 : 1;
    return a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0;
  });
}

// The absolute path of the last canvas file of an artifact list (".canvas.json", any case).
export function pickCanvasFile(artifacts: readonly ArtifactItem[]): string | null {
  const canvases = artifacts.filter(
    (a) => typeof a.path === "string" && a.path.toLowerCase().endsWith(".canvas.json"),
  );
  const last = canvases[canvases.length - 1];
  if (!last) return null;
  return last.abs_path ?? last.path;
}
