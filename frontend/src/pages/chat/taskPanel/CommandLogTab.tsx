// The "命令" tab: a log of the open chat's tool calls, stored (all of them, the rows of a long
// chat not read yet included) and live, with their outputs.
import { useEffect, useMemo } from "react";
import { chatStore } from "../../../chat/chatStore";
import { TerminalIcon } from "../../../controls/icons";
import { commandColour, commandEntries, commandTranscript } from "./commandLog";
import { Dot } from "./SummaryTab";
import type { BoundWorkspace } from "./workspace";

export function CommandLogTab({ workspace }: { workspace: BoundWorkspace }) {
  const messages = chatStore.use((s) => s.messages);
  const live = chatStore.use((s) => s.toolCalls);
  // The log is the whole chat's: the rows a long chat has not read yet come first.
  const chatId = chatStore.use((s) => s.currentChatId);
  const older = chatStore.use((s) => s.hasOlderMessages);
  useEffect(() => {
    if (older) void chatStore.loadWholeChat();
  }, [chatId, older]);
  const entries = useMemo(() => commandEntries(messages, live), [messages, live]);
  return (
    <div className="q-tp-commands">
      <div className="q-tp-toolbar">
        <TerminalIcon size={14} />
        <span className="q-ellipsis q-tp-toolbar-path">工具执行日志</span>
      </div>
      <div className="q-tp-commands-body">
        <div className="q-tp-commands-side">
          <p className="q-tp-caption">{entries.length} 条命令</p>
          {entries.length === 0 ? (
            <p className="q-tp-empty">暂无命令记录。</p>
          ) : (
            <ul className="q-plain-list q-tp-list">
              {entries.map((entry) => (
                <li key={entry.id} className="q-tp-command" data-status={entry.status} title={entry.command}>
                  <Dot colour={commandColour(entry.status)} size={6} />
                  <span className="q-ellipsis q-tp-tree-name">{entry.command}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
        <pre className="q-tp-transcript">
          {entries.length === 0
            ? `No command logs yet.\nWorkspace: ${workspace.bound ? workspace.root : "未绑定"}`
            : commandTranscript(entries)}
        </pre>
      </div>
    </div>
  );
}
