// "已归档": the archived chats, latest first, each restored or deleted for good (after asking),
// and the emptying of the whole list (after asking). The actions are the chat store's. The list
// follows archives and restores made in other windows: the chats are read again when the tab
// opens and whenever the window regains focus.
import { useEffect, useMemo, useState } from "react";
import { chatStore } from "../../../chat/chatStore";
import { ConfirmDialog } from "../../../controls/ConfirmDialog";
import { ArchiveIcon, RefreshIcon, BinIcon } from "../../../controls/icons";
import { SettingsButton, SettingsCard, TabHeading } from "../settingsControls";
import { archivedAt, archivedChats, questionText, type ArchivedQuestion } from "../archived";
import { IconButton } from "../../../controls/IconButton";

function useArchivedTab() {
  const chats = chatStore.use((s) => s.chats);
  const archived = useMemo(() => archivedChats(chats), [chats]);
  const [pending, setPending] = useState<ArchivedQuestion | null>(null);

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
  return { archived, pending, setPending, confirm };
}

export function ArchivedTab() {
  const { archived, pending, setPending, confirm } = useArchivedTab();
  const question = questionText(pending, archived.length);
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
            <div key={chat.id} className="q-line-row q-archived-row" data-chat-id={chat.id}>
              <div className="q-archived-text">
                <div className="q-ellipsis q-archived-title">{chat.title}</div>
                <div className="q-archived-time">{archivedAt(chat.updated_at)}</div>
              </div>
              <IconButton
                className="q-icon-button is-danger"
                onClick={() => setPending({ kind: "delete", chat })}
                label="永久删除"
              >
                <BinIcon size={15} />
              </IconButton>
              <IconButton
                className="q-icon-button"
                onClick={() => void chatStore.restoreChat(chat.id)}
                label="恢复"
              >
                <RefreshIcon size={15} />
              </IconButton>
            </div>
          ))
        )}
      </SettingsCard>
      <ConfirmDialog
        open={pending !== null}
        danger
        title={question.title}
        description={question.description}
        onConfirm={confirm}
        onCancel={() => setPending(null)}
      />
    </>
  );
}
