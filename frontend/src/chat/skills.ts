// The installed skills as the composer lists them, and the labels and chips with which the
// message views show skill mentions.
import { api } from "../api/commands";
import type { SkillInfo } from "../api/contract.gen";
import { signal } from "../lib/signal";
import { escapeHtml } from "./html";

export const skillList = signal<SkillInfo[]>([]);

export const builtinSkillLabels: Readonly<Record<string, string>> = {
  canvas: "生成式 UI",
  docx: "Word 技能",
  xlsx: "Excel 技能",
  pptx: "PPT 技能",
  image_generation: "图片生成",
};

// Reads the installed skills; a failure leaves the list as it was.
export async function loadSkillList(): Promise<void> {
  try {
    const skills = await api.skills.list();
    if (Array.isArray(skills)) skillList.set(skills);
  } catch (error) {
    console.error("Failed to load skills:", error);
  }
}

// The display name of a skill mention's value: an installed skill's name (matched by id or
// name), else a built-in label, else the value itself.
export function skillLabel(value: string): string {
  const skill = skillList.get().find((s) => s.id === value || s.name === value);
  if (skill && skill.name) return skill.name;
  return Object.hasOwn(builtinSkillLabels, value) ? builtinSkillLabels[value]! : value;
}

// Markup of one inline skill chip; its label is escaped.
export function skillChipHtml(value: string): string {
  return `<span class="q-skill-chip">${escapeHtml(skillLabel(value))}</span>`;
}
