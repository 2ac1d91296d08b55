// The texts a feedback carries besides the description: the device record and the conversation
// record (both JSON indented by two spaces), and the request's fields.
import type { FeedbackData, FeedbackMessage, FeedbackToolCall } from "./feedbackData";

export const kUntitledChat = "未命名对话";

export interface BrowserFacts {
  platform: string;
  userAgent: string;
  language: string;
  screen: { width: number; height: number };
  viewport: { width: number; height: number };
  devicePixelRatio: number;
}

export function browserFacts(): BrowserFacts {
  return {
    platform: navigator.platform,
    userAgent: navigator.userAgent,
    language: navigator.language,
    screen: { width: window.screen.width, height: window.screen.height },
    viewport: { width: window.innerWidth, height: window.innerHeight },
    devicePixelRatio: window.devicePixelRatio,
  };
}

export function deviceRecord(
  facts: BrowserFacts,
  diagnostics: FeedbackData["diagnostics"],
  appVersion: string,
  now: Date,
): string {
  const record: Record<string, unknown> = {
    platform: facts.platform || "unknown",
    userAgent: facts.userAgent,
    language: facts.language,
    screenResolution: `${facts.screen.width}x${facts.screen.height}`,
    viewportSize: `${facts.viewport.width}x${facts.viewport.height}`,
    devicePixelRatio: facts.devicePixelRatio,
    appName: "Quenlow Desktop",
    timestamp: now.toISOString(),
  };
  if (appVersion) record.appVersion = appVersion;
  for (const key of ["chatId", "model", "workspaceMode", "contextUsage", "todos"] as const) {
    if (diagnostics[key]) record[key] = diagnostics[key];
  }
  return JSON.stringify(record, null, 2);
}

function toolCallsOf(calls: FeedbackToolCall[]) {
  return calls.map((c) => ({
    name: c.name,
    arguments: c.arguments,
    result: c.result ?? null,
    status: c.status,
  }));
}

type EntrySource = Pick<FeedbackMessage, "role" | "content" | "reasoning" | "toolCalls">;

function entryOf(message: EntrySource, time: string, inProgress = false) {
  const entry: Record<string, unknown> = { role: message.role, content: message.content, time };
  if (inProgress) entry.inProgress = true;
  if (message.reasoning) entry.reasoning = message.reasoning;
  if (message.toolCalls.length > 0) entry.toolCalls = toolCallsOf(message.toolCalls);
  return entry;
}

export function conversationRecord(
  messages: FeedbackMessage[],
  inProgress: FeedbackData["inProgress"],
  now: Date,
): string {
  const list = messages.map((m) => entryOf(m, m.timestamp));
  if (inProgress.content || inProgress.reasoning || inProgress.toolCalls.length > 0) {
    const state = inProgress.active ? "，仍在运行" : "，未正常收尾";
    const content = `[Agent 进行中快照${state}] ${inProgress.content || "（尚无文本输出）"}`;
    const snapshot = {
      role: "assistant" as const,
      content,
      reasoning: inProgress.reasoning,
      toolCalls: inProgress.toolCalls,
    };
    list.push(entryOf(snapshot, now.toISOString(), true));
  }
  return JSON.stringify(list, null, 2);
}

export const feedbackTitle = (chatTitle: string) => `[${chatTitle || kUntitledChat}] 用户反馈`;
