// A full-window preview of an image or a video, with download and close.
import { CloseIcon, DownloadIcon } from "../../../controls/icons";
import { useRef } from "react";
import { useModal } from "../../../controls/useModal";
import { downloadMedia, type MediaKind } from "./downloadMedia";

export interface MediaPreviewProps {
  url: string | null | undefined;
  kind: MediaKind;
  onClose: () => void;
}

export function MediaPreview({ url, kind, onClose }: MediaPreviewProps) {
  const box = useRef<HTMLDivElement>(null);
  useModal(box, Boolean(url), { onEscape: onClose });
  if (!url) return null;
  const stop = (event: React.MouseEvent) => event.stopPropagation();
  return (
    <div
      ref={box}
      tabIndex={-1}
      className="q-media-preview"
      role="dialog"
      aria-modal="true"
      aria-label="预览"
      onClick={onClose}
    >
      <div className="q-media-preview-bar" onClick={stop}>
        <button type="button" onClick={() => void downloadMedia(url, kind)}>
          <DownloadIcon size={14} />
          下载
        </button>
        <button type="button" title="关闭（Esc）" aria-label="关闭" onClick={onClose}>
          <CloseIcon size={14} />
        </button>
      </div>
      {kind === "image" ? (
        <img src={url} alt="" onClick={stop} />
      ) : (
        <video src={url} controls autoPlay onClick={stop} />
      )}
    </div>
  );
}
