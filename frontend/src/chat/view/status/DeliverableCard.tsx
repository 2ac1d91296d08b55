// One file the agent delivered: its type badge, name and path; a click opens it in the artifact
// viewer window, and two buttons open it with the system's application or in the file manager.
import { memo } from "react";
import type { ArtifactItem } from "../../../api/contract.gen";
import { FolderIcon, ExportIcon } from "../../../controls/icons";
import "./status.css";
import { IconButton } from "../../../controls/IconButton";
import { useDeliverableActions } from "./useDeliverableActions";

interface Badge {
  label: string;
  color: string;
}

const kTextExtensions = new Set(["txt", "log", "csv", "yaml", "yml", "toml", "sh", "py", "ts", "js", "rs"]);
const kImageExtensions = new Set(["png", "jpg", "jpeg", "gif", "webp", "svg", "bmp", "ico"]);
const kGrey = "#8b93a7";

const kBySuffix: readonly (readonly [readonly string[], Badge])[] = [
  [[".canvas.json"], { label: "UI", color: "#7c5cff" }],
  [[".json"], { label: "JSON", color: "#d99a2b" }],
  [[".md"], { label: "MD", color: "#4f7fe0" }],
];
const kByExtension: readonly (readonly [readonly string[], Badge])[] = [
  [["pdf"], { label: "PDF", color: "#d9534f" }],
  [["docx", "doc"], { label: "DOC", color: "#2a7de1" }],
  [["xlsx", "xls"], { label: "XLS", color: "#2e9e5b" }],
  [["pptx", "ppt"], { label: "PPT", color: "#e07b39" }],
  [["html", "htm"], { label: "HTML", color: "#e5604f" }],
];

// The badge of a file name: the first matching rule wins.
export function fileBadge(name: string): Badge {
  const lower = name.toLowerCase();
  for (const [suffixes, badge] of kBySuffix) if (suffixes.some((s) => lower.endsWith(s))) return badge;
  const dot = lower.lastIndexOf(".");
  const extension = dot >= 0 ? lower.slice(dot + 1) : "";
  if (kImageExtensions.has(extension)) return { label: "IMG", color: "#3fae7a" };
  for (const [extensions, badge] of kByExtension) if (extensions.includes(extension)) return badge;
  if (kTextExtensions.has(extension)) return { label: "TXT", color: kGrey };
  return { label: extension === "" ? "FILE" : extension.slice(0, 3).toUpperCase(), color: kGrey };
}

// The file's path (absolute when known), its name, and the line under the name.
export function deliverableLines(artifact: Pick<ArtifactItem, "path" | "abs_path">) {
  const filePath = artifact.abs_path || artifact.path;
  const name = filePath.replace(/\\/g, "/").split("/").pop() || filePath;
  return { filePath, name, detail: artifact.path !== name ? artifact.path : filePath };
}

export const DeliverableCard = memo(function DeliverableCard({ artifact }: { artifact: ArtifactItem }) {
  const { filePath, name, detail } = deliverableLines(artifact);
  const badge = fileBadge(name);
  const { view, openWithSystem, reveal } = useDeliverableActions(filePath);
  const stopThen = (action: () => void) => (event: React.MouseEvent) => {
    event.stopPropagation();
    action();
  };
  return (
    <div className="q-deliverable-card" title="点击在新窗体中查看" onClick={view}>
      <span className="q-deliverable-badge" style={{ background: badge.color }}>
        {badge.label}
      </span>
      <span className="q-deliverable-text">
        <span className="q-deliverable-name">{name}</span>
        <span className="q-deliverable-path">{detail}</span>
      </span>
      <span className="q-deliverable-actions">
        <IconButton className="q-icon-button" onClick={stopThen(openWithSystem)} label="用系统应用打开">
          <ExportIcon size={13} />
        </IconButton>
        <IconButton className="q-icon-button" onClick={stopThen(reveal)} label="在文件夹中显示">
          <FolderIcon size={13} />
        </IconButton>
      </span>
      <button
        type="button"
        className="q-outline-button q-deliverable-view"
        title="在新窗体中查看"
        onClick={stopThen(view)}
      >
        查看
      </button>
    </div>
  );
});
