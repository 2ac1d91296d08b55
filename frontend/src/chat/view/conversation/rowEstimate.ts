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

// The width of one character relative to the font size: wide for CJK (and every character past
// U+2E7F), about half for Latin.
const kWideFrom = 0x2e80;

// How many lines text[from, to) takes in a column `width` pixels wide. Reads UTF-16 units in
// place (a long chat has megabytes of text to guess from): a surrogate pair is one wide character.
function lineCount(text: string, from: number, to: number, width: number, fontSize: number): number {
  let units = 0;
  for (let i = from; i < to; i++) {
    const code = text.charCodeAt(i);
    if (code < kWideFrom) {
      units += 0.55;
      continue;
    }
    units += 1;
    if (code >= 0xd800 && code < 0xdc00) i++;
  }
  return Math.max(1, Math.ceil((units * fontSize) / Math.max(width, fontSize)));
}

// How many lines `line` takes in a column `width` pixels wide.
export function wrappedLines(line: string, width: number, fontSize = kTextSize): number {
  return lineCount(line, 0, line.length, width, fontSize);
}

const kHeadingMark = /#{1,3} /y;

// Whether a UTF-16 unit is white space as String.prototype.trim takes it.
function isSpace(code: number): boolean {
  if (code < 0x80) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  return (
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

// Whether text[from, to) is only white space, and whether it opens with a heading's mark.
function blankLine(text: string, from: number, to: number): boolean {
  for (let i = from; i < to; i++) if (!isSpace(text.charCodeAt(i))) return false;
  return true;
}
function headingLine(text: string, from: number, to: number): boolean {
  if (text.charCodeAt(from) !== 0x23) return false;
  kHeadingMark.lastIndex = from;
  return kHeadingMark.test(text) && kHeadingMark.lastIndex <= to;
}

// The text's lines are read where they lie, without cutting the text into pieces.
function textHeight(text: string, width: number): number {
  let height = 0;
  let codeLines = -1;
  for (let from = 0; from <= text.length;) {
    let to = text.indexOf("\n", from);
    if (to < 0) to = text.length;
    if (text.startsWith("```", from)) {
      if (codeLines >= 0) height += kCodeFrame + Math.min(codeLines, kCodeFoldedLines) * kCodeLine;
      codeLines = codeLines >= 0 ? -1 : 0;
    } else if (codeLines >= 0) codeLines++;
    else if (blankLine(text, from, to)) height += kSpacer;
    else if (headingLine(text, from, to)) height += kHeading;
    else height += lineCount(text, from, to, width, kTextSize) * kTextLine;
    from = to + 1;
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
