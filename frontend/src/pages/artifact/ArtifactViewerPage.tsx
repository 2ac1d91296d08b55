// The artifact viewer window's page: the file the back end names (and every later switch
// through "artifact:open"), shown by its kind, with opening in the system's application.
import { MarkdownView } from "../../chat/view/markdown/MarkdownView";
import { DeliverableFrame } from "../../controls/DeliverableFrame";
import { CloseIcon, FileIcon, ExportIcon } from "../../controls/icons";
import { ResultView } from "../../resultView/ResultView";
import { kDragRegionAttr } from "../../controls/dragRegions";
import { artifactFileName, type ArtifactKind } from "./artifactKind";
import { useArtifactViewer } from "./useArtifactViewer";
import "./artifact.css";
import { IconButton } from "../../controls/IconButton";

export { kTitleSuffix } from "./useArtifactViewer";

function Centered({ children }: { children: React.ReactNode }) {
  return <div className="q-artifact-centered">{children}</div>;
}

function ArtifactBody(props: {
  filePath: string;
  kind: ArtifactKind;
  content: string | null;
  onOpenWithSystem: () => void;
}) {
  const { filePath, kind, content } = props;
  const name = artifactFileName(filePath);
  switch (kind) {
    case "image":
      if (content === null) return <Centered>加载图片中…</Centered>;
      return (
        <div className="q-artifact-image">
          <img src={content} alt={name} />
        </div>
      );
    case "markdown":
      if (content === null) return <Centered>加载中…</Centered>;
      return (
        <div className="q-artifact-markdown">
          <MarkdownView content={content} />
        </div>
      );
    case "html":
      if (content === null) return <Centered>加载中…</Centered>;
      return <DeliverableFrame className="q-artifact-frame" title={name} html={content} />;
    case "canvas":
      return <ResultView filePath={filePath} />;
    case "text":
      return <pre className="q-artifact-text">{content ?? ""}</pre>;
    case "unknown":
      return (
        <Centered>
          <p>该文件类型暂不支持内嵌预览，请用系统应用打开查看。</p>
          <button
            type="button"
            className="q-outline-button is-solid q-artifact-button"
            onClick={props.onOpenWithSystem}
          >
            用系统应用打开
          </button>
        </Centered>
      );
  }
}

export function ArtifactViewerPage() {
  const { filePath, error, kind, content, name, openWithSystem, close } = useArtifactViewer();

  let body: React.ReactNode;
  if (filePath === null) body = <Centered>{error ?? "等待打开文件…"}</Centered>;
  else if (error !== null) body = <div className="q-artifact-error">{error}</div>;
  else
    body = (
      <ArtifactBody filePath={filePath} kind={kind} content={content} onOpenWithSystem={openWithSystem} />
    );

  return (
    <div
      className="q-window-page q-artifact"
      data-page="artifact-viewer"
      data-kind={filePath === null ? undefined : kind}
    >
      <header className="q-window-head q-artifact-header" {...{ [kDragRegionAttr]: "deep" }}>
        <FileIcon size={16} className="q-artifact-icon" />
        <div className="q-artifact-names">
          <span className="q-ellipsis q-artifact-name">{name ?? "交付预览"}</span>
          {filePath !== null && <span className="q-ellipsis q-artifact-path">{filePath}</span>}
        </div>
        {filePath !== null && kind !== "canvas" && (
          <button
            type="button"
            className="q-outline-button is-solid q-artifact-button"
            title="用系统应用打开"
            onClick={openWithSystem}
          >
            <ExportIcon size={14} />
            系统打开
          </button>
        )}
        <IconButton className="q-icon-button is-large q-artifact-close" onClick={close} label="关闭">
          <CloseIcon size={16} />
        </IconButton>
      </header>
      <main className="q-artifact-body">{body}</main>
    </div>
  );
}
