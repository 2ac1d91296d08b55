// The "文件" tab: the bound folder as a tree listed one level at a time when a folder is first
// opened, a name filter, and a plain-text preview of the opened file. Nothing is written.
import { useState } from "react";
import { ChevronDownIcon, CloseIcon, FileIcon, FolderIcon } from "../../../controls/icons";
import { formatFileSize } from "../../../lib/fileSize";
import { countLine, entryShown, filterKey, rowIndent, type DirEntry } from "./fileTree";
import type { BoundWorkspace } from "./workspace";
import { IconButton } from "../../../controls/IconButton";
import { useFilePreview, useFolder, useRootEntries } from "./useFileTree";

export { kUnreadable } from "./useFileTree";

interface TreeProps {
  query: string;
  selectedPath: string;
  onOpenFile: (path: string) => void;
}

function FileRow({
  entry,
  depth,
  selectedPath,
  onOpenFile,
}: { entry: DirEntry; depth: number } & Omit<TreeProps, "query">) {
  return (
    <li>
      <button
        type="button"
        className="q-tp-tree-row"
        data-selected={entry.path === selectedPath || undefined}
        style={{ paddingLeft: rowIndent(depth) }}
        title={entry.path}
        onClick={() => onOpenFile(entry.path)}
      >
        <FileIcon size={13} />
        <span className="q-ellipsis q-tp-tree-name">{entry.name}</span>
        <span className="q-tp-tree-size">{formatFileSize(entry.size)}</span>
      </button>
    </li>
  );
}

// The shown entries of one level: folders as nodes, files as rows.
function TreeLevel({ entries, depth, ...tree }: { entries: readonly DirEntry[]; depth: number } & TreeProps) {
  const key = filterKey(tree.query);
  return (
    <ul className="q-tp-tree" role="group">
      {entries
        .filter((entry) => entryShown(entry, key))
        .map((entry) =>
          entry.is_dir ? (
            <FolderNode key={entry.path} entry={entry} depth={depth} {...tree} />
          ) : (
            <FileRow key={entry.path} entry={entry} depth={depth} {...tree} />
          ),
        )}
    </ul>
  );
}

export function FolderNode({ entry, depth, ...tree }: { entry: DirEntry; depth: number } & TreeProps) {
  const { open, children, toggle } = useFolder(entry.path);

  return (
    <li>
      <button
        type="button"
        className="q-tp-tree-row"
        style={{ paddingLeft: rowIndent(depth) }}
        title={entry.path}
        aria-expanded={open}
        onClick={toggle}
      >
        <FolderIcon size={13} />
        <span className="q-ellipsis q-tp-tree-name">{entry.name}</span>
      </button>
      {open && children && <TreeLevel entries={children} depth={depth + 1} {...tree} />}
    </li>
  );
}

export function FilesTab({ workspace }: { workspace: BoundWorkspace }) {
  const [query, setQuery] = useState("");
  const rootEntries = useRootEntries(workspace.root);
  const bound = workspace.bound;
  const { selectedPath, preview, openFile } = useFilePreview(bound);

  return (
    <div className="q-tp-files">
      <div className="q-tp-toolbar">
        <FolderIcon size={14} />
        <FileIcon size={14} />
        <span className="q-ellipsis q-tp-toolbar-path" title={selectedPath || undefined}>
          {selectedPath || "暂无打开文件"}
        </span>
      </div>
      <div className="q-tp-files-body">
        <div className="q-tp-files-side">
          <div className="q-tp-search">
            <input
              type="text"
              placeholder="搜索名称"
              aria-label="搜索名称"
              value={query}
              onChange={(event) => setQuery(event.target.value)}
            />
            <IconButton onClick={() => setQuery("")} label="清空搜索">
              <CloseIcon size={12} />
            </IconButton>
          </div>
          <p className="q-tp-count">{countLine(rootEntries ?? [], filterKey(query))}</p>
          <div className="q-tp-root" title={bound ? workspace.root : "未绑定工作区"}>
            <ChevronDownIcon size={12} />
            <FolderIcon size={13} />
            <span className="q-ellipsis q-tp-tree-name">{bound ? workspace.root : "未选择工作区"}</span>
          </div>
          {bound ? (
            rootEntries && (
              <TreeLevel
                entries={rootEntries}
                depth={0}
                query={query}
                selectedPath={selectedPath}
                onOpenFile={openFile}
              />
            )
          ) : (
            <p className="q-tp-empty">绑定工作区后显示文件。</p>
          )}
        </div>
        <div className="q-tp-files-main">
          {selectedPath ? (
            <pre className="q-tp-preview">{preview}</pre>
          ) : (
            <div className="q-tp-placeholder">
              <FileIcon size={28} />
              <h3>Files</h3>
              <p>没有已打开的文件</p>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
