// The floating card in which the user chooses, replaces or clears the working folder. Any view
// opens it with the page event "quenlow:open-workspace-card" and the rectangle to open under.
import { PopoverDialog } from "../controls/PopoverDialog";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { FolderIcon } from "../controls/icons";
import { kWorkspaceKey } from "../chat/newChat";
import { readItem } from "../lib/storage";
import {
  cardPosition,
  checkFolder,
  chooseFolder,
  clearFolder,
  kCardWidth,
  kOpenWorkspaceCardEvent,
  kRecentShown,
  pickWorkspaceFolder,
  readRecentFolders,
  type AnchorRect,
  type FolderStatus,
} from "./workspaceFolders";
import { Badge } from "../controls/Badge";

export const kMissingLine = "目录不存在（已被删除或移动），请重新选择";
export const kEmptyLine = "目录为空，尚未生成任何文件";

interface CardState {
  anchor: AnchorRect;
  folder: string | null;
  recent: string[];
}

function isRect(value: unknown): value is AnchorRect {
  const rect = value as { left?: unknown; top?: unknown; bottom?: unknown } | null;
  return (
    typeof rect?.left === "number" &&
    typeof rect.bottom === "number" &&
    (rect.top === undefined || typeof rect.top === "number")
  );
}

export function WorkspaceCard() {
  const [card, setCard] = useState<CardState | null>(null);
  const [status, setStatus] = useState<FolderStatus>(null);
  const checking = useRef<string | null>(null);
  const element = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: 0, top: 0 });

  const check = useCallback(async (folder: string | null) => {
    checking.current = folder;
    setStatus(null);
    if (folder === null) return;
    const answer = await checkFolder(folder);
    if (checking.current === folder) setStatus(answer);
  }, []);

  useEffect(() => {
    const onOpen = (event: Event) => {
      const rect = (event as CustomEvent<unknown>).detail;
      if (!isRect(rect)) return;
      const folder = readItem(kWorkspaceKey);
      setCard({ anchor: rect, folder, recent: readRecentFolders() });
      void check(folder);
    };
    window.addEventListener(kOpenWorkspaceCardEvent, onOpen);
    return () => window.removeEventListener(kOpenWorkspaceCardEvent, onOpen);
  }, [check]);

  // Placed once its height is known, before the page is painted.
  useLayoutEffect(() => {
    if (!card) return;
    const height = element.current?.offsetHeight ?? 0;
    setPlace(cardPosition(card.anchor, window.innerWidth, window.innerHeight, height));
  }, [card, status]);

  if (!card) return null;

  const close = () => {
    checking.current = null;
    setStatus(null);
    setCard(null);
  };
  const choose = (path: string) => {
    close();
    void chooseFolder(path);
  };
  const pick = async () => {
    const path = await pickWorkspaceFolder();
    if (path !== null) choose(path);
  };
  const clear = () => {
    close();
    void clearFolder();
  };

  const { folder, recent } = card;
  return (
    <>
      <PopoverDialog
        label="工作区"
        className="q-popmenu q-workspace-card"
        onClose={close}
        style={{ left: place.left, top: place.top, width: kCardWidth }}
        panelRef={element}
      >
        <div className="q-workspace-current">
          <FolderIcon size={15} />
          {folder !== null ? (
            <div className="q-workspace-current-text">
              <span className="q-ellipsis q-workspace-path" title={folder}>
                {folder}
              </span>
              {status === "missing" && (
                <span className="q-workspace-status" data-status="missing">
                  {kMissingLine}
                </span>
              )}
              {status === "empty" && (
                <span className="q-workspace-status" data-status="empty">
                  {kEmptyLine}
                </span>
              )}
            </div>
          ) : (
            <div className="q-workspace-current-text">
              <span className="q-ellipsis q-workspace-path">还没有工作区</span>
              <span className="q-workspace-status">选择一个目录作为 AI Agent 的工作空间</span>
            </div>
          )}
        </div>
        <button type="button" className="q-workspace-pick" onClick={() => void pick()}>
          {folder !== null ? "替换文件夹" : "选择文件夹"}
        </button>
        {recent.length > 0 && (
          <>
            <div className="q-menu-divider" role="separator" />
            <div className="q-workspace-heading">最近文件夹</div>
            {recent.slice(0, kRecentShown).map((path) => (
              <button
                key={path}
                type="button"
                className="q-menu-entry"
                title={path}
                onClick={() => choose(path)}
              >
                <span className="q-menu-entry-label">{path}</span>
                {path === folder && (
                  <Badge shape="tag" tone="primary">
                    当前
                  </Badge>
                )}
              </button>
            ))}
          </>
        )}
        {folder !== null && (
          <>
            <div className="q-menu-divider" role="separator" />
            <button type="button" className="q-menu-entry" data-danger="true" onClick={clear}>
              <span className="q-menu-entry-label">清除工作文件夹</span>
            </button>
          </>
        )}
      </PopoverDialog>
    </>
  );
}
