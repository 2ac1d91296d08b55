// The artifact viewer window's page: the file the back end names (and every later switch
// through "artifact:open"), shown by its kind, with opening in the system's application.
import { useEffect, useState } from "react";
import { closeWindow, setWindowTitle } from "../../api/appWindow";
import { api } from "../../api/commands";
import { errorText } from "../../api/errorText";
import { onArtifactOpen } from "../../api/events";
import { MarkdownView } from "../../chat/view/markdown/MarkdownView";
import { DeliverableFrame } from "../../controls/DeliverableFrame";
import { CloseIcon, FileIcon, ExportIcon } from "../../controls/icons";
import { ResultView } from "../../resultView/ResultView";
import { kDragRegionAttr } from "../../controls/dragRegions";
import { artifactContentSource, artifactFileName, artifactKind, type ArtifactKind } from "./artifactKind";
import "./artifact.css";
import { IconButton } from "../../controls/IconButton";

export const kTitleSuffix = " — Quenlow 交付预览";

// The file to show and the failure to show instead, following the back end.
function useViewerPath() {
  const [filePath, setFilePath] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    let unsubscribe: (() => void) | undefined;
    api.artifactViewer.getPath().then(
      // A switch that arrived first is newer.
      (path) => live && setFilePath((current) => current ?? path),
      (failure: unknown) => live && setError(errorText(failure)),
    );
    onArtifactOpen((payload) => {
      setFilePath(payload.filePath);
      setError(null);
    }).then(
      (stop) => (live ? (unsubscribe = stop) : stop()),
      () => {},
    );
    return () => {
      live = false;
      unsubscribe?.();
    };
  }, []);
  return { filePath, error, setError };
}

// The file's text or data URL, read again whenever the path changes; null while loading.
function useContent(filePath: string | null, kind: ArtifactKind, onError: (text: string) => void) {
  const [content, setContent] = useState<{ path: string; value: string } | null>(null);
  useEffect(() => {
    const source = artifactContentSource(kind);
    if (filePath === null || source === null) return;
    let live = true;
    const read =
      source === "text"
        ? api.fileOps.readFileContent({ path: filePath })
        : api.artifactViewer.readBase64({ path: filePath });
    read.then(
      (value) => live && setContent({ path: filePath, value }),
      (failure: unknown) => live && onError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [filePath, kind, onError]);
  return content !== null && content.path === filePath ? content.value : null;
}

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
  const { filePath, error, setError } = useViewerPath();
  const kind = filePath === null ? "unknown" : artifactKind(filePath);
  const content = useContent(filePath, kind, setError);
  const name = filePath === null ? null : artifactFileName(filePath);

  useEffect(() => {
    if (name !== null) void setWindowTitle(name + kTitleSuffix).catch(() => {});
  }, [name]);

  const openWithSystem = () => {
    if (filePath === null) return;
    api.fileOps.openWithSystem({ path: filePath }).catch((failure: unknown) => setError(errorText(failure)));
  };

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
        <IconButton
          className="q-icon-button is-large q-artifact-close"
          onClick={() => void closeWindow().catch(() => {})}
          label="关闭"
        >
          <CloseIcon size={16} />
        </IconButton>
      </header>
      <main className="q-artifact-body">{body}</main>
    </div>
  );
}
