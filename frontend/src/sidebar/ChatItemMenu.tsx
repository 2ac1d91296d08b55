// The menu of one chat in the sidebar: rename, pin, group (with its panel), export, archive.
// It floats over the page at its "更多操作" button.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import type { Chat } from "../api/contract.gen";
import { CheckIcon, ArchiveIcon, EditIcon, ExportIcon, PinIcon, PlusIcon, TagIcon } from "../controls/icons";
import { dropDownPosition } from "./menuPlacement";

export interface ChatItemMenuProps {
  chat: Chat;
  anchor: HTMLElement;
  groups: string[];
  groupPanelOpen: boolean;
  onToggleGroupPanel: () => void;
  onRename: () => void;
  onTogglePin: () => void;
  onSetGroup: (group: string | null) => void;
  onExport: () => void;
  onArchive: () => void;
}

function MenuEntry({
  icon,
  children,
  onClick,
  danger,
  checked,
  expanded,
}: {
  icon?: ReactNode;
  children: ReactNode;
  onClick: () => void;
  danger?: boolean;
  checked?: boolean;
  expanded?: boolean;
}) {
  return (
    <button
      type="button"
      role={checked === undefined ? "menuitem" : "menuitemradio"}
      aria-checked={checked}
      aria-expanded={expanded}
      className="q-menu-entry"
      data-danger={danger ? "true" : undefined}
      onClick={onClick}
    >
      <span className="q-menu-entry-icon">{icon}</span>
      <span className="q-menu-entry-label">{children}</span>
      {checked && <CheckIcon size={13} className="q-menu-entry-check" />}
    </button>
  );
}

export function ChatItemMenu(props: ChatItemMenuProps) {
  const { chat } = props;
  const box = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const [newGroup, setNewGroup] = useState<string | null>(null);

  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const rect = props.anchor.getBoundingClientRect();
    setPosition(
      dropDownPosition(
        rect,
        { width: element.offsetWidth, height: element.offsetHeight },
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
  }, [props.anchor, props.groupPanelOpen, newGroup !== null]);

  const group = chat.group_name ? chat.group_name : null;
  return createPortal(
    <div
      ref={box}
      className="q-popover q-popmenu q-chat-item-menu"
      role="menu"
      aria-label="更多操作"
      data-item-menu="true"
      style={position ?? { left: -9999, top: -9999 }}
    >
      <MenuEntry icon={<EditIcon size={14} />} onClick={props.onRename}>
        重命名
      </MenuEntry>
      <MenuEntry icon={<PinIcon size={14} />} onClick={props.onTogglePin}>
        {chat.pinned ? "取消置顶" : "置顶"}
      </MenuEntry>
      <MenuEntry
        icon={<TagIcon size={14} />}
        onClick={props.onToggleGroupPanel}
        expanded={props.groupPanelOpen}
      >
        分组
      </MenuEntry>
      {props.groupPanelOpen && (
        <div className="q-menu-panel" role="group" aria-label="分组">
          <MenuEntry checked={group === null} onClick={() => props.onSetGroup(null)}>
            无分组
          </MenuEntry>
          {props.groups.map((name) => (
            <MenuEntry key={name} checked={group === name} onClick={() => props.onSetGroup(name)}>
              {name}
            </MenuEntry>
          ))}
          {newGroup === null ? (
            <MenuEntry icon={<PlusIcon size={13} />} onClick={() => setNewGroup("")}>
              新建分组
            </MenuEntry>
          ) : (
            <input
              className="q-menu-input"
              placeholder="分组名称"
              aria-label="分组名称"
              autoFocus
              value={newGroup}
              onChange={(event) => setNewGroup(event.target.value)}
              onKeyDown={(event) => {
                if (event.nativeEvent.isComposing) return;
                if (event.key === "Enter") {
                  event.preventDefault();
                  const name = newGroup.trim();
                  if (name !== "") props.onSetGroup(name);
                } else if (event.key === "Escape") {
                  event.preventDefault();
                  event.stopPropagation();
                  setNewGroup(null);
                }
              }}
            />
          )}
        </div>
      )}
      <div className="q-menu-divider" role="separator" />
      <MenuEntry icon={<ExportIcon size={14} />} onClick={props.onExport}>
        导出对话记录
      </MenuEntry>
      <MenuEntry icon={<ArchiveIcon size={14} />} onClick={props.onArchive}>
        归档
      </MenuEntry>
    </div>,
    document.body,
  );
}
