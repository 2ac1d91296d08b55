// The row under the composer: the working-folder button, which opens the folder card, and the
// context-window indicator.
import { ChevronDownIcon, FolderIcon } from "../../controls/icons";
import { ContextUsageIndicator, type ContextUsageIndicatorProps } from "../../composer/ContextUsageIndicator";
import { kOpenWorkspaceCardEvent, type FolderStatus } from "../../layout/workspaceFolders";

export function openWorkspaceCard(button: HTMLElement): void {
  const r = button.getBoundingClientRect();
  const detail = {
    left: r.left,
    top: r.top,
    right: r.right,
    bottom: r.bottom,
    width: r.width,
    height: r.height,
  };
  window.dispatchEvent(new CustomEvent(kOpenWorkspaceCardEvent, { detail }));
}

export function FolderRow({
  folder,
  status,
  usage,
}: {
  folder: string | null;
  status: FolderStatus;
  usage: ContextUsageIndicatorProps;
}) {
  return (
    <div className="q-folder-row">
      <button
        type="button"
        className="q-text-button q-folder-button"
        title={folder !== null ? "点击切换工作目录" : "点击选择工作目录"}
        onClick={(event) => openWorkspaceCard(event.currentTarget)}
      >
        {folder !== null ? <span className="q-folder-mark" aria-hidden="true" /> : <FolderIcon size={13} />}
        <span className="q-ellipsis q-folder-path">{folder ?? "选择工作目录"}</span>
        {status === "missing" && (
          <span className="q-folder-status" data-status="missing">
            目录已失效
          </span>
        )}
        {status === "empty" && (
          <span className="q-folder-status" data-status="empty">
            空目录
          </span>
        )}
        <ChevronDownIcon size={12} />
      </button>
      <ContextUsageIndicator {...usage} />
    </div>
  );
}
