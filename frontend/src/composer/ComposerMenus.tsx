// The composer's floating menus: the slash commands, the @ mention kinds and the "+" menu with
// its file and skill sub-menus (and, in code mode, the Spec and Goal switches).
import { useState } from "react";
import type { SkillInfo } from "../api/contract.gen";
import {
  ChevronRightIcon,
  FileIcon,
  FolderIcon,
  AtIcon,
  ImageIcon,
  SkillIcon,
  SlashIcon,
} from "../controls/icons";
import { kMentionKinds, kSlashCommands, type MentionKind, type SlashCommand } from "./triggers";
import type { Composer } from "./useComposer";

// Keeps the text area's focus and caret when a menu entry is pressed.
const keepFocus = (event: React.MouseEvent) => event.preventDefault();

export function SlashMenu({ onChoose }: { onChoose: (command: SlashCommand["command"]) => void }) {
  return (
    <div className="q-popover q-composer-menu q-composer-suggest" role="listbox" aria-label="快捷命令">
      {kSlashCommands.map((entry) => (
        <button
          key={entry.command}
          type="button"
          role="option"
          aria-selected={false}
          className="q-menu-entry q-composer-menu-entry"
          onMouseDown={keepFocus}
          onClick={() => onChoose(entry.command)}
        >
          <SlashIcon size={13} />
          <span className="q-menu-entry-label">{entry.shown}</span>
          <span className="q-composer-menu-desc">{entry.description}</span>
        </button>
      ))}
    </div>
  );
}

export function MentionMenu({ onChoose }: { onChoose: (kind: MentionKind) => void }) {
  return (
    <div className="q-popover q-composer-menu q-composer-suggest" role="listbox" aria-label="添加上下文">
      {kMentionKinds.map((kind) => (
        <button
          key={kind}
          type="button"
          role="option"
          aria-selected={false}
          className="q-menu-entry q-composer-menu-entry"
          onMouseDown={keepFocus}
          onClick={() => onChoose(kind)}
        >
          <AtIcon size={13} />
          <span className="q-menu-entry-label">@{kind}</span>
        </button>
      ))}
    </div>
  );
}

// Skills the "+" menu offers: value inserted, shown label, title.
export interface SkillEntry {
  value: string;
  label: string;
  title?: string;
}

export const kPublicSkills: SkillEntry[] = [{ value: "canvas", label: "生成式 UI" }];
export const kPrivateSkills: SkillEntry[] = [
  { value: "docx", label: "docx 全功能 Word 技能" },
  { value: "xlsx", label: "xlsx 电子表格技能" },
  { value: "pptx", label: "pptx 演示文稿技能" },
];
const kBuiltinSkillIds = new Set(["canvas", "docx", "xlsx", "pptx", "image_generation"]);

// The installed skills of the third group: enabled, not built in, inserted by name.
export function mountedSkills(skills: readonly SkillInfo[]): SkillEntry[] {
  return skills
    .filter((s) => s.enabled && !kBuiltinSkillIds.has(s.id))
    .map((s) => ({ value: s.name, label: s.name, title: s.description }));
}

export function PlusMenu({ composer }: { composer: Composer }) {
  const [sub, setSub] = useState<"file" | "skill" | null>(null);
  const mounted = mountedSkills(composer.skills);
  const { workspaceMode } = composer.mode;
  const skillGroup = (title: string, entries: SkillEntry[]) => (
    <div className="q-composer-menu-group" role="group" aria-label={title}>
      <div className="q-composer-menu-heading">{title}</div>
      {entries.map((entry) => (
        <button
          key={entry.value}
          type="button"
          role="menuitem"
          className="q-menu-entry q-composer-menu-entry"
          title={entry.title}
          onClick={() => composer.addToken(`@[skill:${entry.value}] `)}
        >
          <SkillIcon size={13} />
          <span className="q-menu-entry-label">{entry.label}</span>
        </button>
      ))}
    </div>
  );
  const subEntry = (which: "file" | "skill", label: string, icon: React.ReactNode) => (
    <button
      type="button"
      role="menuitem"
      aria-haspopup="menu"
      aria-expanded={sub === which}
      className="q-menu-entry q-composer-menu-entry"
      onMouseEnter={() => setSub(which)}
      onClick={() => setSub(sub === which ? null : which)}
    >
      {icon}
      <span className="q-menu-entry-label">{label}</span>
      <ChevronRightIcon size={12} />
    </button>
  );
  return (
    <>
      <div className="q-menu-layer" onClick={composer.closePlus} />
      <div className="q-popover q-composer-menu q-composer-plus" role="menu" aria-label="添加上下文、技能">
        <div className="q-composer-sub-anchor" onMouseLeave={() => setSub((s) => (s === "file" ? null : s))}>
          {subEntry("file", "文件", <FileIcon size={13} />)}
          {sub === "file" && (
            <div className="q-popover q-composer-menu q-composer-sub" role="menu" aria-label="文件">
              {[
                { label: "图片", icon: ImageIcon, run: composer.chooseImages, dimmed: !composer.takesImages },
                { label: "文件", icon: FileIcon, run: () => composer.addToken("@[file:"), dimmed: false },
                {
                  label: "文件夹",
                  icon: FolderIcon,
                  run: () => composer.addToken("@[folder:"),
                  dimmed: false,
                },
              ].map((entry) => (
                <button
                  key={entry.label}
                  type="button"
                  role="menuitem"
                  className="q-menu-entry q-composer-menu-entry"
                  data-dimmed={entry.dimmed ? "true" : undefined}
                  title={entry.dimmed ? "当前模型仅支持文本输入" : undefined}
                  onClick={entry.run}
                >
                  <entry.icon size={13} />
                  <span className="q-menu-entry-label">{entry.label}</span>
                </button>
              ))}
            </div>
          )}
        </div>
        <div className="q-composer-sub-anchor" onMouseLeave={() => setSub((s) => (s === "skill" ? null : s))}>
          {subEntry("skill", "技能", <SkillIcon size={13} />)}
          {sub === "skill" && (
            <div className="q-popover q-composer-menu q-composer-sub is-skills" role="menu" aria-label="技能">
              {skillGroup("公共技能", kPublicSkills)}
              {workspaceMode === "chat" && skillGroup("私有技能", kPrivateSkills)}
              {mounted.length > 0 && skillGroup("已挂载技能", mounted)}
            </div>
          )}
        </div>
        {workspaceMode === "code" && (
          <>
            <div className="q-menu-divider" role="separator" />
            {(
              [
                ["spec", "Spec", "先制定方案，确认后再执行", composer.flags.spec],
                ["goal", "目标", "设定目标，持续推进直至完成", composer.flags.goal],
              ] as const
            ).map(([which, label, title, on]) => (
              <button
                key={which}
                type="button"
                role="menuitemcheckbox"
                aria-checked={on}
                className="q-menu-entry q-composer-menu-entry"
                title={title}
                onClick={() => composer.toggleFlag(which)}
              >
                <span className="q-menu-entry-label">{label}</span>
                <span className="q-composer-mini-switch" data-on={on ? "true" : undefined} />
              </button>
            ))}
          </>
        )}
      </div>
    </>
  );
}
