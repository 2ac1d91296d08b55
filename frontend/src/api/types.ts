// Records the back end answers (snake_case keys, as they arrive) and the
// composite arguments the page sends (camelCase keys).

export interface Chat {
  id: string;
  title: string;
  mode: string | null;
  model: string | null;
  agent_id: string | null;
  pinned: boolean;
  archived: boolean;
  group_name: string | null;
  workspace_mode: string | null;
  team_mode: string | null;
  spec_enabled: boolean | null;
  goal_enabled: boolean | null;
  goal_objective: string | null;
  plan_json: string | null;
  plan_status: string | null;
  context_summary: string | null;
  summary_seq: number | null;
  work_dir: string | null;
  task_id: string | null;
  created_at: string;
  updated_at: string;
}

export interface ChatMessageRow {
  id: number;
  message_id: string;
  chat_id: string;
  sub_chat_id: string | null;
  sequence: number;
  role: string;
  parts: string;
  metadata: string | null;
  searchable_text: string | null;
  created_at: string;
  updated_at: string;
}

export interface ImageAttachment {
  data: string;
  mediaType: string;
  name: string;
}

export interface ModelPrefs {
  streaming: boolean;
  contextTokens: number;
  multimodal: boolean;
  thinkingEnabled: boolean;
  thinkingLevel: string;
  temperature: number;
}

export interface QuestOptions {
  specEnabled?: boolean;
  goalEnabled?: boolean;
  teamMode?: string;
  videoSubMode?: string;
  videoModel?: string;
  musicSubMode?: string;
  musicModel?: string;
}

export interface QuestState {
  chat_id: string;
  workspace_mode: string | null;
  team_mode: string;
  spec_enabled: boolean;
  goal_enabled: boolean;
  goal_objective: string | null;
  plan_status: string;
  plan: string | null;
}

export interface Artifact {
  id: number | string;
  path: string;
  abs_path: string;
  kind: "file" | "deliverable";
  tool_name: string | null;
  created_at: string;
}

export interface ArtifactList {
  chat_id: string;
  artifacts: Artifact[];
}

export interface AgentRef {
  kind: string;
  name: string;
  created_at: string;
}

export interface AgentRefList {
  chat_id: string;
  refs: AgentRef[];
}

export interface Todo {
  id: string;
  content: string;
  status: string;
  depends_on: string[];
}

export interface TodoList {
  chat_id: string;
  todos: Todo[];
}

export interface ContextCategory {
  name: string;
  tokens: number;
  color: string;
}

export interface ContextUsage {
  chat_id: string;
  total_tokens: number;
  window_tokens: number;
  percent: number;
  message_count: number;
  image_count: number;
  summary_exists: boolean;
  categories: ContextCategory[];
}

export interface CompactResult {
  kind: "noop" | "success" | "failure";
  original_tokens: number;
  new_tokens: number;
  freed_percent: number;
  auto: boolean;
  error: string | null;
}

export interface Agent {
  id: string;
  name: string;
  description: string;
  avatar: string;
  system_prompt: string;
  style_preset: string;
  style_prompt: string;
  memory_enabled: boolean;
  auto_reflect: boolean;
  is_builtin: boolean;
  default_model: string;
  created_at: string;
  updated_at: string;
}

// The fields update_agent accepts beside the id.
export interface AgentFields {
  name?: string;
  description?: string;
  avatar?: string;
  systemPrompt?: string;
  stylePreset?: string;
  stylePrompt?: string;
  memoryEnabled?: boolean;
  autoReflect?: boolean;
  defaultModel?: string;
}

export interface AwarenessFile {
  file: string;
  label: string;
  size: number;
  modified_at: string;
}

export interface AwarenessStats {
  file_count: number;
  size: number;
  range: string;
  path: string;
}

export interface AwarenessIndex {
  status: "ready" | "not_created";
  file_count: number;
}

export interface ActivityDay {
  date: string;
  date_label: string;
  count: number;
}

export interface AwarenessActivity {
  today_reviews: number;
  today_memories: number;
  total_reflections: number;
  trend: ActivityDay[];
}

export interface DailyLogGroup {
  date: string;
  date_label: string;
  files: string[];
}

export interface Reflection {
  time: string;
  chat_id: string;
  summary: string;
}

export interface MemorySearchResults {
  results: { file: string; line: number; content: string; score: number }[];
}

export interface KnowledgeCard {
  id: string;
  title: string;
  module: string;
  category: string;
  summary: string;
  source: string;
}

export interface KnowledgeStatus {
  card_count: number;
  wiki_exists: boolean;
}

export interface MdEditorTarget {
  path: string;
  title: string;
  save_kind: string;
  agent_id: string | null;
  workspace: string | null;
}

export type ScheduleSpec =
  | { kind: "at"; at: string }
  | { kind: "every"; everyMs: number }
  | { kind: "cron"; expr: string; tz?: string; skipHolidays?: boolean };

export interface ScheduledTaskPayload {
  kind: "agentTurn";
  message: string;
  model?: string;
  workDir?: string;
  contextFiles?: string[];
  contextDirs?: string[];
}

export interface ScheduledTask {
  id: string;
  chat_id: string | null;
  name: string;
  cron: string;
  prompt: string;
  schedule: ScheduleSpec | null;
  payload: ScheduledTaskPayload | null;
  enabled: boolean;
  delete_after_run: boolean;
  last_run: string | null;
  next_run: string | null;
}

export interface DirEntry {
  name: string;
  path: string;
  is_dir: boolean;
  size: number;
  modified?: string;
}

export interface WorkspaceStatus {
  exists: boolean;
  empty: boolean;
}

export interface SkillInfo {
  id: string;
  name: string;
  description: string;
  version: string;
  enabled: boolean;
  installed: boolean;
  visibility: string;
  modes: string[];
}

export interface McpServer {
  id: string;
  name: string;
  tools_count: number;
  resources_count: number;
  connected: boolean;
}

export interface McpMarketEntry {
  id: string;
  name: string;
  description: string;
  command: string;
  args: string[];
  needs_node: boolean;
  installed: boolean;
}

// get_device_info answers the camelCase keys its command defines.
export interface DeviceInfoAnswer {
  machineId: string;
  hostname: string;
  os: string;
  osVersion: string | null;
  arch: string;
  appVersion: string;
}
