// The artifact viewer window's state and calls: the file the back end names (and every later
// switch through "artifact:open"), its content by its kind, the window's title, opening in the
// system's application and closing the window.
import { useEffect, useState } from "react";
import { closeWindow, setWindowTitle } from "../../api/appWindow";
import { api } from "../../api/commands";
import { errorText } from "../../api/errorText";
import { onArtifactOpen } from "../../api/events";
import { artifactContentSource, artifactFileName, artifactKind, type ArtifactKind } from "./artifactKind";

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

export function useArtifactViewer() {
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

  return {
    filePath,
    error,
    kind,
    content,
    name,
    openWithSystem,
    close: () => void closeWindow().catch(() => {}),
  };
}
