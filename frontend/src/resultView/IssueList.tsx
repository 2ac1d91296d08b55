// Issue cards, each with a button that copies an instruction to fix it.
import { useEffect, useRef, useState } from "react";
import { issueFixPrompt, issuePriority } from "./issueFixPrompt";
import type { Issue } from "./resultDocument";

const kConfirmMs = 1600;
const kPriorityClasses: Readonly<Record<string, string>> = { P0: "p0", P1: "p1", P2: "p2" };

function IssueCard({ issue, copied, onCopy }: { issue: Issue; copied: boolean; onCopy: () => void }) {
  const priority = issuePriority(issue);
  return (
    <li className="q-result-issue">
      <div className="q-inline-row q-result-issue-head">
        <span className={`q-result-badge q-result-badge-${kPriorityClasses[priority] ?? "p3"}`}>
          {priority}
        </span>
        <span className="q-ellipsis q-result-issue-title" title={issue.title}>
          {issue.title}
        </span>
      </div>
      {issue.file !== undefined && (
        <div className="q-ellipsis q-result-issue-file" title={issue.file}>
          {issue.file}
        </div>
      )}
      {issue.evidence !== undefined && <p>证据：{issue.evidence}</p>}
      {issue.impact !== undefined && <p>影响：{issue.impact}</p>}
      {issue.fix !== undefined && <p>修复：{issue.fix}</p>}
      <button type="button" className="q-outline-button is-solid q-result-button" onClick={onCopy}>
        {copied ? "已复制，粘贴到对话框继续" : "AI 修复（复制指令）"}
      </button>
    </li>
  );
}

export function IssueList({ items }: { items: readonly Issue[] }) {
  const [copied, setCopied] = useState<number | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = (index: number) => {
    navigator.clipboard.writeText(issueFixPrompt(items[index]!)).then(
      () => {
        clearTimeout(timer.current);
        setCopied(index);
        timer.current = setTimeout(() => setCopied(null), kConfirmMs);
      },
      () => {},
    );
  };

  return (
    <ul className="q-plain-list q-result-issues">
      {items.map((issue, i) => (
        <IssueCard key={i} issue={issue} copied={copied === i} onCopy={() => copy(i)} />
      ))}
    </ul>
  );
}
