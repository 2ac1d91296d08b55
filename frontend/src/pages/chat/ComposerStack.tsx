// What sits on the composer: the compaction notice, the permission question, while a reply
// streams the thinking indicator, and the goal's progress.
import type { ReactNode } from "react";
import { chatStore } from "../../chat/chatStore";
import { PermissionCard } from "../../chat/view/cards/PermissionCard";
import { GoalProgress } from "../../chat/view/status/GoalProgress";
import { TurnIndicator } from "../../chat/view/steps/TurnIndicator";
import { CloseIcon, CompressIcon } from "../../controls/icons";
import { IconButton } from "../../controls/IconButton";

function CompactNotice() {
  const notice = chatStore.use((s) => s.compactNotice);
  if (notice === null) return null;
  return (
    <div
      className="q-compact-notice"
      data-failed={notice.includes("失败") ? "true" : undefined}
      role="status"
    >
      <CompressIcon size={12} />
      <span>{notice}</span>
      <IconButton onClick={chatStore.clearCompactNotice} label="关闭">
        <CloseIcon size={11} />
      </IconButton>
    </div>
  );
}

function Question() {
  const request = chatStore.use((s) => s.permissionRequest);
  if (request === null) return null;
  return (
    <PermissionCard
      request={request}
      onApprove={() => void chatStore.approveTool(request.tool_name).catch(logAnswerFailure)}
      onDeny={() => void chatStore.denyTool(request.tool_name).catch(logAnswerFailure)}
    />
  );
}

const logAnswerFailure = (error: unknown) =>
  console.error("Failed to answer the permission question:", error);

function Goal() {
  const goal = chatStore.use((s) => s.questGoal);
  return goal ? <GoalProgress {...goal} /> : null;
}

export function ComposerStack({ children }: { children: ReactNode }) {
  return (
    <div className="q-composer-stack">
      <CompactNotice />
      <Question />
      <TurnIndicator store={chatStore} />
      <Goal />
      {children}
    </div>
  );
}
