// "已归档": the archived chats, latest first, each restored or deleted for good (after asking),
// and the emptying of the whole list (after asking). The actions are the chat store's. The list
// follows archives and restores made in other windows: the chats are read again when the tab
// opens and whenever the window regains focus.
import { useEffect, useMemo, useState } from "react";
import type { Chat } from "../../../api/contract.gen";
import { chatStore } from "../../../chat/chatStore";
import { ConfirmDialog } from "../../../controls/ConfirmDialog";
import { ArchiveIcon } from "../../../controls/workbenchIcons";
import { RefreshIcon } from "../../../controls/icons";
import { BinIcon } from "../settingsIcons";
import { SettingsButton, SettingsCard, TabHeading } from "../settingsControls";
import { archivedAt, archivedChats } from "../archived";

type Pending = { kind: "delete"; chat: Chat } | { kind: "clear" } | null;

export function ArchivedTab() {
  const chats = chatStore.use((s) => s.chats);
  const archived = useMemo(() => archivedChats(chats), [chats]);
  const [pending, setPending] = useState<Pending>(null);

  useEffect(() => {
    void chatStore.loadChats();
    const onFocus = () => void chatStore.loadChats();
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, []);

  const confirm = () => {
    if (pending?.kind === "delete") void chatStore.deleteChat(pending.chat.id);
    if (pending?.kind === "clear") void chatStore.clearArchived();
    setPending(null);
  };

  return (
    <>
      <TabHeading title="已归档" description="归档的对话不会参与自动清理。" />
      {archived.length > 0 && (
        <div className="q-archived-tools">
          <SettingsButton small danger onClick={() => setPending({ kind: "clear" })}>
            清空回收站
          </SettingsButton>
        </div>
      )}
      <SettingsCard>
        {archived.length === 0 ? (
          <div className="q-archived-empty">
            <ArchiveIcon size={28} />
            <span>回收站是空的</span>
          </div>
        ) : (
          archived.map((chat) => (
            <div key={chat.id} className="q-archived-row" data-chat-id={chat.id}>
              <div className="q-archived-text">
                <div className="q-archived-title">{chat.title}</div>
                <div className="q-archived-time">{archivedAt(chat.updated_at)}</div>
              </div>
              <button
                type="button"
                className="q-icon-button is-danger"
                title="永久删除"
                aria-label="永久删除"
                onClick={() => setPending({ kind: "delete", chat })}
              >
                <BinIcon size={15} />
              </button>
              <button
                type="button"
                className="q-icon-button"
                title="恢复"
                aria-label="恢复"
                onClick={() => void chatStore.restoreChat(chat.id)}
              >
                <RefreshIcon size={15} />
              </button>
            </div>
          ))
        )}
      </SettingsCard>
      <ConfirmDialog
        open={pending !== null}
        danger
        title={pending?.kind === "delete" ? `永久删除「${pending.chat.title}」？` : "清空回收站？"}
        description={
          pending?.kind === "delete"
            ? "对话及其全部消息将被删除，无法恢复。"
            : `${archived.length} 个已归档的对话及其全部消息将被删除，无法恢复。`
        }
        onConfirm={confirm}
        onCancel={() => setPending(null)}
      />
    </>
  );
}
