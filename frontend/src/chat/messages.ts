// The conversation as the chat view shows it: the display records, the conversion of stored
// message rows, and the user texts of failed sends.
import type { Message } from "../api/contract.gen";
import { isObject } from "../lib/json";

export interface ToolCallView {
  id: string;
  name: string;
  arguments: string;
  result?: string;
  errorText?: string;
  status: "running" | "done";
}

export type MessageSegment =
  | { kind: "text"; text: string }
  | { kind: "reasoning"; text: string }
  | { kind: "tool"; toolCall: ToolCallView };

export interface MessageImage {
  data: string;
  mediaType: string;
  name: string;
}

export interface DisplayMessage {
  id: string;
  role: "user" | "assistant" | "divider";
  content: string;
  reasoning?: string;
  segments?: MessageSegment[];
  toolCalls?: ToolCallView[];
  images?: MessageImage[];
  timestamp: string;
  error?: boolean;
  auto?: boolean;
}

// The MIME type of a data URL of an image; anything else reads as image/png.
const kImageDataUrl = /^data:(image\/[a-z0-9.+-]+);/i;

function imageTypeOf(url: string): string {
  return kImageDataUrl.exec(url)?.[1] ?? "image/png";
}

const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

function parseParts(text: string): unknown[] {
  try {
    const parts: unknown = JSON.parse(text);
    return Array.isArray(parts) ? parts : [];
  } catch {
    return [];
  }
}

// A stored row as shown, or null when it shows nothing (no text, no reasoning, no image).
export function toDisplayMessage(
  row: Pick<Message, "message_id" | "role" | "parts" | "created_at">,
): DisplayMessage | null {
  let content = "";
  let reasoning: string | undefined;
  let usedTools = false;
  const segments: MessageSegment[] = [];
  const images: MessageImage[] = [];
  for (const part of parseParts(typeof row.parts === "string" ? row.parts : "")) {
    if (!isObject(part)) continue;
    const type = typeof part.type === "string" ? part.type : "";
    if (type === "text") {
      const text = textOf(part.text);
      content += text;
      if (text !== "") segments.push({ kind: "text", text });
    } else if (type === "reasoning") {
      const text = textOf(part.reasoning);
      reasoning = (reasoning ?? "") + text;
      if (text !== "") segments.push({ kind: "reasoning", text });
    } else if (type === "tool_use") {
      usedTools = true;
      const call: ToolCallView = {
        id: textOf(part.tool_call_id),
        name: textOf(part.name),
        arguments: textOf(part.arguments),
        status: "done",
      };
      if (typeof part.result === "string") {
        call.result = part.result;
        if (part.error === true) call.errorText = part.result;
      }
      segments.push({ kind: "tool", toolCall: call });
    } else if (type === "image_url") {
      const url = isObject(part.image_url) ? part.image_url.url : undefined;
      if (typeof url === "string" && url !== "") {
        images.push({ data: url, mediaType: imageTypeOf(url), name: `image_${images.length + 1}` });
      }
    }
  }
  if (content === "" && !reasoning && images.length === 0) return null;
  const message: DisplayMessage = {
    id: row.message_id,
    role: row.role === "user" ? "user" : "assistant",
    content,
    timestamp: row.created_at,
  };
  if (reasoning) message.reasoning = reasoning;
  if (usedTools) message.segments = segments;
  if (images.length > 0) message.images = images;
  return message;
}

// How many shown messages a long chat's first paint takes from its end: more than a screen holds.
export const kFirstShownMessages = 40;

type ShownRow = Pick<Message, "message_id" | "role" | "parts" | "created_at">;

// Told of each message converted, with the row it came from.
export type Converted<R extends ShownRow> = (message: DisplayMessage, row: R) => void;

// The rows[from, to) converted, in order, those that show nothing left out.
export function toDisplayMessages<R extends ShownRow>(
  rows: readonly R[],
  from = 0,
  to = rows.length,
  converted?: Converted<R>,
): DisplayMessage[] {
  const messages: DisplayMessage[] = [];
  for (let i = from; i < to; i++) {
    const message = toDisplayMessage(rows[i]!);
    if (!message) continue;
    messages.push(message);
    converted?.(message, rows[i]!);
  }
  return messages;
}

// The conversion of a chat's last rows, up to `count` shown messages, and where they begin in
// the rows: a long chat paints these first and converts the rest after that paint.
export function lastDisplayMessages<R extends ShownRow>(
  rows: readonly R[],
  count: number,
  converted?: Converted<R>,
): { from: number; messages: DisplayMessage[] } {
  const messages: DisplayMessage[] = [];
  let from = rows.length;
  while (from > 0 && messages.length < count) {
    const message = toDisplayMessage(rows[--from]!);
    if (!message) continue;
    messages.push(message);
    converted?.(message, rows[from]!);
  }
  return { from, messages: messages.reverse() };
}

// Send failures by what their text holds, first match wins (letter case ignored).
const kSendErrorRules: readonly { patterns: string[]; message: string }[] = [
  {
    patterns: ["额度不足", "quota", "insufficient"],
    message: "当前模型额度不足，请更换模型或联系管理员充值",
  },
  { patterns: ["拥挤", "429", "Too Many Requests"], message: "当前模型拥挤，请稍后重试" },
  { patterns: ["408", "504", "超时", "Timeout"], message: "请求超时，请稍后重试" },
  {
    patterns: ["500", "502", "503", "内部错误", "不可用", "网关"],
    message: "模型服务暂时不可用，请稍后重试",
  },
  { patterns: ["400", "参数"], message: "请求参数有误，请调整消息内容后重试" },
];

// The text shown for a failed send or plan confirmation.
export function mapSendError(error: string): string {
  const lower = error.toLowerCase();
  for (const rule of kSendErrorRules) {
    if (rule.patterns.some((p) => lower.includes(p.toLowerCase()))) return rule.message;
  }
  return `发送失败：${error}`;
}
