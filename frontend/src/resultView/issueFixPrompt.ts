// The instruction an issue's button copies, for the user to paste into a chat.
import type { Issue } from "./resultDocument";

export const issuePriority = (issue: Issue) => issue.priority ?? "P3";

export function issueFixPrompt(issue: Issue): string {
  const lines = ["请修复以下问题："];
  if (issue.file !== undefined) lines.push("文件：" + issue.file);
  lines.push("优先级：" + issuePriority(issue), "问题：" + issue.title);
  if (issue.evidence !== undefined) lines.push("证据：" + issue.evidence);
  if (issue.impact !== undefined) lines.push("影响：" + issue.impact);
  if (issue.fix !== undefined) lines.push("修复方式：" + issue.fix);
  return lines.join("\n");
}
