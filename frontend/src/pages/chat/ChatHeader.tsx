// The conversation's header: the chat's title, renamed in place on a click, and the feedback,
// sync and search buttons.
import { useLayoutEffect, useRef, useState } from "react";
import { CheckIcon, FeedbackIcon, SearchIcon } from "../../controls/icons";
import { IconButton } from "../../controls/IconButton";

export const kUntitled = "新任务";

export interface ChatHeaderProps {
  chatId: string | null;
  title: string;
  onRename: (chatId: string, title: string) => void;
  onFeedback: () => void;
}

export function ChatHeader({ chatId, title, onRename, onFeedback }: ChatHeaderProps) {
  const [editing, setEditing] = useState(false);
  // Each edit gets a fresh element, so a cancelled edit shows the title again.
  const [edit, setEdit] = useState(0);
  const element = useRef<HTMLHeadingElement>(null);
  const committed = useRef(false);
  const shown = title !== "" ? title : kUntitled;

  useLayoutEffect(() => {
    const node = element.current;
    if (!editing || !node) return;
    node.focus();
    const range = document.createRange();
    range.selectNodeContents(node);
    const selection = window.getSelection();
    selection?.removeAllRanges();
    selection?.addRange(range);
  }, [editing]);

  const start = () => {
    if (editing) return;
    committed.current = false;
    setEditing(true);
  };
  const finish = (commit: boolean) => {
    if (committed.current) return;
    committed.current = true;
    const text = (element.current?.textContent ?? "").trim();
    setEditing(false);
    setEdit((n) => n + 1);
    if (commit && text !== "" && chatId !== null && text !== title) onRename(chatId, text);
  };

  return (
    <header className="q-inline-row q-chat-header">
      <h1
        key={edit}
        ref={element}
        className="q-ellipsis q-chat-title"
        data-editing={editing ? "true" : undefined}
        title={editing ? "回车保存，Esc 取消" : "点击重命名"}
        contentEditable={editing ? "plaintext-only" : false}
        suppressContentEditableWarning
        tabIndex={0}
        role={editing ? "textbox" : "button"}
        aria-label={editing ? "对话标题" : `${shown}，点击重命名`}
        onClick={start}
        onKeyDown={(event) => {
          if (!editing) {
            if (event.key === "Enter" || event.key === " ") {
              event.preventDefault();
              start();
            }
            return;
          }
          if (event.nativeEvent.isComposing) return;
          if (event.key === "Enter") {
            event.preventDefault();
            event.stopPropagation();
            finish(true);
          } else if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            finish(false);
          }
        }}
        onBlur={() => {
          if (editing) finish(true);
        }}
      >
        {shown}
      </h1>
      <div className="q-chat-header-actions">
        <IconButton className="q-icon-button is-large" onClick={onFeedback} label="问题反馈">
          <FeedbackIcon size={15} />
        </IconButton>
        <span className="q-chat-header-synced" title="对话已同步" aria-label="对话已同步">
          <CheckIcon size={14} />
        </span>
        <button type="button" className="q-outline-button q-chat-header-search" title="对话搜索">
          <SearchIcon size={13} />
          搜索
        </button>
      </div>
    </header>
  );
}
