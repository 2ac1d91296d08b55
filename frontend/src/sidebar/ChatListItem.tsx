// One chat of the sidebar's list: the pin mark, the title (or its rename field), a pinned
// chat's group badge, and the "更多操作" button that opens its menu.
import { memo, useEffect, useRef, useState } from "react";
import type { Chat } from "../api/contract.gen";
import { MoreIcon, PinIcon } from "../controls/icons";
import { IconButton } from "../controls/IconButton";
import { Badge } from "../controls/Badge";

export interface ChatListItemProps {
  chat: Chat;
  active: boolean;
  menuOpen: boolean;
  renaming: boolean;
  onSelect: (id: string) => void;
  onToggleMenu: (id: string, button: HTMLElement) => void;
  onRename: (id: string, title: string) => void;
  onEndRename: () => void;
}

export const ChatListItem = memo(function ChatListItem(props: ChatListItemProps) {
  const { chat, active, menuOpen, renaming } = props;
  const group = chat.pinned && chat.group_name ? chat.group_name : null;
  return (
    <div
      className="q-chat-item"
      data-active={active ? "true" : undefined}
      data-menu-open={menuOpen ? "true" : undefined}
      data-chat-id={chat.id}
    >
      {renaming ? (
        <RenameField
          title={chat.title}
          onCommit={(text) => {
            const title = text.trim();
            if (title !== "") props.onRename(chat.id, title);
            props.onEndRename();
          }}
          onCancel={props.onEndRename}
        />
      ) : (
        <button
          type="button"
          className="q-row-button q-chat-item-main"
          aria-current={active ? "true" : undefined}
          onClick={() => props.onSelect(chat.id)}
        >
          {chat.pinned && <PinIcon size={12} className="q-chat-item-pin" aria-label="已置顶" />}
          <span className="q-ellipsis q-chat-item-title">{chat.title}</span>
          {group !== null && (
            <Badge className="q-chat-item-badge" shape="mark">
              {group}
            </Badge>
          )}
        </button>
      )}
      {!renaming && (
        <IconButton
          className="q-icon-button q-chat-item-more"
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          data-item-menu-anchor="true"
          onClick={(event) => props.onToggleMenu(chat.id, event.currentTarget)}
          label="更多操作"
        >
          <MoreIcon size={14} />
        </IconButton>
      )}
    </div>
  );
});

// The title as an input, focused with all text selected; Enter or leaving it commits, Escape
// cancels.
function RenameField({
  title,
  onCommit,
  onCancel,
}: {
  title: string;
  onCommit: (text: string) => void;
  onCancel: () => void;
}) {
  const [text, setText] = useState(title);
  const input = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commit) onCommit(input.current?.value ?? text);
    else onCancel();
  };
  return (
    <input
      ref={input}
      className="q-chat-item-rename"
      data-rename-input="true"
      aria-label="重命名"
      value={text}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.nativeEvent.isComposing) return;
        if (event.key === "Enter") {
          event.preventDefault();
          finish(true);
        } else if (event.key === "Escape") {
          event.preventDefault();
          event.stopPropagation();
          finish(false);
        }
      }}
      onBlur={() => finish(true)}
    />
  );
}
