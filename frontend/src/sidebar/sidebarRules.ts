// The sidebar's pure decisions: the "更多" links, when the page forces them open, and the
// avatar's letter.
import type { ComponentType } from "react";
import { ClockIcon, PlugIcon, WorkflowIcon } from "../controls/icons";

export const kMoreOpenKey = "quenlow_workflow_menu_open";

export interface MoreLink {
  path: string;
  label: string;
  icon: ComponentType<{ size?: number }>;
}

export const kMoreLinks: readonly MoreLink[] = [
  { path: "/workflow", label: "可视化工作流", icon: WorkflowIcon },
  { path: "/schedule", label: "定时任务", icon: ClockIcon },
  { path: "/mcp", label: "MCP 市场", icon: PlugIcon },
];

// A page of the "更多" links keeps them open.
export const moreForcedAt = (pathname: string): boolean =>
  kMoreLinks.some((link) => pathname.startsWith(link.path));

// The avatar's letter: the user name's first character in upper case, or "U".
export function avatarLetter(name: string | null | undefined): string {
  const first = name ? Array.from(name)[0] : undefined;
  return first ? first.toUpperCase() : "U";
}
