// A row's height before it is measured, guessed from its message: lines wrapped at the column's
// width, code blocks at their folded height, a closed block per reasoning and tool step. The
// closer the guess, the less the list and its scroll bar shift as rows are measured.
import type { DisplayMessage } from "../../messages";

const kTextLine = 28;
const kTextSize = 15;
const kCodeLine = 24;
const kCodeFoldedLines = 13;
const kCodeFrame = 50;
const kSpacer = 8;
const kHeading = 38;
const kStep = 30;
const kAssistantFrame = 48;
const kUserFrame = 32;
const kUserBubbleMax = 100;

// The width of one character relative to the font size: wide for CJK, about half for Latin.
function charWidth(code: number): number {
  return code >= 0x2e80 ? 1 : 0.55;
}

// How many lines `line` takes in a column `width` pixels wide.
export function wrappedLines(line: string, width: number, fontSize = kTextSize): number {
  let units = 0;
  for (const char of line) units += charWidth(char.codePointAt(0)!);
  return Math.max(1, Math.ceil((units * fontSize) / Math.max(width, fontSize)));
}

function textHeight(text: string, width: number): number {
  let height = 0;
  let codeLines = -1;
  for (const line of text.split("\n")) {
    if (line.startsWith("```")) {
      if (codeLines >= 0) height += kCodeFrame + Math.min(codeLines, kCodeFoldedLines) * kCodeLine;
      codeLines = codeLines >= 0 ? -1 : 0;
    } else if (codeLines >= 0) codeLines++;
    else if (line.trim() === "") height += kSpacer;
    else if (/^#{1,3} /.test(line)) height += kHeading;
    else height += wrappedLines(line, width) * kTextLine;
  }
  if (codeLines >= 0) height += kCodeFrame + Math.min(codeLines, kCodeFoldedLines) * kCodeLine;
  return height;
}

export function estimateRowHeight(message: DisplayMessage, width: number): number {
  if (message.role === "divider") return 40;
  if (message.error) return 80;
  if (message.role === "user") {
    const text = Math.min(kUserBubbleMax, textHeight(message.content, width * 0.8));
    return kUserFrame + (message.content.trim() === "" ? 0 : text) + (message.images ? 70 : 0);
  }
  const steps = message.segments
    ? message.segments.filter((s) => s.kind !== "text").length
    : (message.reasoning ? 1 : 0) + (message.toolCalls?.length ? 1 : 0);
  return kAssistantFrame + steps * kStep + textHeight(message.content, width);
}
