// The composer's pure decisions: its texts, the placeholder of each mode, what a send and a key
// press do, and which media category a chosen model fills.
import type { CatalogModel } from "../chat/modelCatalog";
import type { WorkspaceMode } from "../layout/modeStore";
import { categoryOf } from "../pickers/routing";
import { isMediaMode, type MediaCategory } from "./composerModes";
import type { OpenMenus } from "./triggers";

export const kTextOnlyNotice = "当前模型仅支持文本输入";
export const kSendBlockedLog = "[ChatInput] send blocked: already streaming, wait for current response";
export const kPlaceholder = "描述任务，/ 快捷调用，@ 添加上下文";
export const kGoalPlaceholder = "描述你想达成的目标…";
export const kCompanyPlaceholder =
  "想让 AI 公司做什么产品？预算多少、几天完成、要达成什么目标？例如：做一款记账小程序，预算 5000 元，30 天上线，首月获得 1000 名用户";

export const kNoMenus: OpenMenus = { mention: false, slash: false };

export function placeholderOf(mode: WorkspaceMode, goal: boolean): string {
  if (mode === "company") return kCompanyPlaceholder;
  return mode === "code" && goal ? kGoalPlaceholder : kPlaceholder;
}

export interface SendInput {
  text: string;
  attachments: number;
  disabled: boolean;
  streaming: boolean;
  mode: WorkspaceMode;
}

// What one send does: nothing (nothing to send, or disabled), nothing but the log line while a
// reply streams, close the menus only (company mode without a text: the attachments stay), found
// a company, or send.
export type SendStep = "none" | "blocked" | "held" | "company" | "send";

export function sendStep(input: SendInput): SendStep {
  const trimmed = input.text.trim();
  if ((trimmed === "" && input.attachments === 0) || input.disabled) return "none";
  if (input.streaming) return "blocked";
  if (input.mode !== "company") return "send";
  return trimmed === "" ? "held" : "company";
}

export const canSend = (disabled: boolean, text: string, attachments: number): boolean =>
  !disabled && (text.trim() !== "" || attachments > 0);

export interface KeyInput {
  key: string;
  shift: boolean;
  composing: boolean;
  recording: boolean;
  menus: OpenMenus;
}

// A key in the text area: Enter sends (Shift+Enter and an input method's Enter break the line),
// Escape stops a recording first, else closes the slash or @ menu.
export type KeyAction = "send" | "cancelVoice" | "closeMenus" | null;

export function keyAction(input: KeyInput): KeyAction {
  if (input.key === "Enter") return !input.shift && !input.composing ? "send" : null;
  if (input.key !== "Escape") return null;
  if (input.recording) return "cancelVoice";
  return input.menus.mention || input.menus.slash ? "closeMenus" : null;
}

// The media category a model chosen in the agent's flyout fills, if any.
export function mediaCategoryOf(models: CatalogModel[], key: string): MediaCategory | null {
  const model = models.find((m) => m.key === key);
  if (!model) return null;
  const category = categoryOf(model);
  return isMediaMode(category) ? category : null;
}
