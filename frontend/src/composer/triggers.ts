// The composer's typed triggers: which menu the text before the caret opens, and the edits its
// menus and the "+" menu make to the input.

export const kMentionKinds = ["file", "folder", "skill", "agent", "tool", "mcp-server"] as const;
export type MentionKind = (typeof kMentionKinds)[number];

export interface SlashCommand {
  command: "clear" | "compact" | "new" | "help" | "settings" | "skills";
  shown: string;
  description: string;
}

export const kSlashCommands: readonly SlashCommand[] = [
  { command: "clear", shown: "/clear", description: "清空输入" },
  { command: "compact", shown: "/compact", description: "压缩当前对话" },
  { command: "new", shown: "/new", description: "新建任务" },
  { command: "help", shown: "/help", description: "查看快捷键" },
  { command: "settings", shown: "/settings", description: "打开设置" },
  { command: "skills", shown: "/skills", description: "打开技能市场" },
];

const kLowerLetters = /^[a-z]*$/;

// Whether the text before the caret ends in `mark` followed by nothing or only a to z.
function endsInTrigger(before: string, mark: string): boolean {
  const at = before.lastIndexOf(mark);
  return at >= 0 && kLowerLetters.test(before.slice(at + 1));
}

export interface OpenMenus {
  mention: boolean;
  slash: boolean;
}

// The menus the input opens with the caret at `caret`; the slash menu only while the @ menu is
// closed.
export function menusAt(text: string, caret: number): OpenMenus {
  const before = text.slice(0, caret);
  const mention = endsInTrigger(before, "@");
  return { mention, slash: !mention && endsInTrigger(before, "/") };
}

export interface Edit {
  text: string;
  caret: number;
}

// The input after choosing `kind` in the @ menu: the last "@" before the caret and the letters
// after it become "@[kind:", the caret right after it; text after the caret stays.
export function insertMention(text: string, caret: number, kind: MentionKind): Edit {
  const at = text.slice(0, caret).lastIndexOf("@");
  const start = at >= 0 ? at : caret;
  const inserted = `@[${kind}:`;
  return { text: text.slice(0, start) + inserted + text.slice(caret), caret: start + inserted.length };
}

// The input after a slash command that fills it: "/command " with the caret at its end.
export function slashCommandText(command: SlashCommand["command"]): Edit {
  const text = `/${command} `;
  return { text, caret: text.length };
}

// The input with `token` appended, after one blank when it is not empty.
export function appendToken(text: string, token: string): string {
  return text === "" ? token : `${text} ${token}`;
}

// The input with the text of a page event appended, after a line break when it is not empty.
export function appendLine(text: string, line: string): string {
  return text === "" ? line : `${text}\n${line}`;
}
