// The question whether a dangerous shell command may run: the command, the agent's intent, and
// allow or deny. A long command starts collapsed to its first 160 characters; its toggle is a
// button, so a keyboard opens it as a click on the box does.
import { memo, useState } from "react";
import type { PermissionRequestPayload } from "../../../api/contract.gen";
import { ChevronDownIcon, TerminalIcon, WarningIcon } from "../../../controls/icons";
import "../chatView.css";

export const kLongCommandChars = 120;
export const kCollapsedChars = 160;
export const kDefaultIntent = "该命令属于敏感操作，请确认后决定是否允许。";

// A command is long when it has more than one line or more than 120 characters.
export function isLongCommand(command: string): boolean {
  return command.includes("\n") || Array.from(command).length > kLongCommandChars;
}

export function collapsedCommand(command: string): string {
  return Array.from(command).slice(0, kCollapsedChars).join("");
}

export interface PermissionCardProps {
  request: PermissionRequestPayload;
  onApprove: () => void;
  onDeny: () => void;
}

export const PermissionCard = memo(function PermissionCard({
  request,
  onApprove,
  onDeny,
}: PermissionCardProps) {
  const [expanded, setExpanded] = useState(false);
  const command = typeof request.command === "string" ? request.command : "";
  const long = isLongCommand(command);
  const collapsed = long && !expanded;
  const intent =
    typeof request.intent === "string" && request.intent !== "" ? request.intent : kDefaultIntent;
  return (
    <div className="q-permission" role="alertdialog" aria-label="智能体请求执行敏感命令">
      <div className="q-permission-title">
        <span className="q-permission-badge">
          <WarningIcon size={14} />
        </span>
        智能体请求执行敏感命令
      </div>
      {command.trim() !== "" && (
        <div
          className="q-permission-command"
          data-long={long ? "true" : undefined}
          data-expanded={long && expanded ? "true" : undefined}
          onClick={() => long && setExpanded(!expanded)}
        >
          <div className="q-permission-command-head">
            <TerminalIcon size={12} />
            命令源码
            {long && (
              <button
                type="button"
                className="q-permission-toggle"
                aria-expanded={expanded}
                onClick={(event) => {
                  // The box around takes a click too; one press turns the command once.
                  event.stopPropagation();
                  setExpanded(!expanded);
                }}
              >
                {expanded ? "收起" : "展开完整命令"}
                <ChevronDownIcon
                  size={12}
                  className="q-chevron"
                  data-turned={expanded ? "half" : undefined}
                />
              </button>
            )}
          </div>
          <pre className="q-permission-code">
            {collapsed ? collapsedCommand(command) : command}
            {collapsed && <span className="q-permission-more"> …</span>}
          </pre>
        </div>
      )}
      {/* The intent and the answer share the last row, so the card leaves the conversation room. */}
      <div className="q-permission-foot">
        <div className="q-permission-intent">
          <div className="q-permission-caption">Agent 意图</div>
          <div>{intent}</div>
        </div>
        <div className="q-permission-buttons">
          <button type="button" className="q-button-secondary" onClick={onDeny}>
            拒绝
          </button>
          <button type="button" className="q-button-allow" onClick={onApprove}>
            允许
          </button>
        </div>
      </div>
    </div>
  );
});
