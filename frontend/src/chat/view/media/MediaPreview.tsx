// A full-window preview of an image or a video, with download and close.
import { CloseIcon, DownloadIcon } from "../../../controls/icons";
import { useEscape } from "../../../lib/useEscape";
import { downloadMedia, type MediaKind } from "./downloadMedia";

export interface MediaPreviewProps {
  url: string | null | undefined;
  kind: MediaKind;
  onClose: () => void;
}

export function MediaPreview({ url, kind, onClose }: MediaPreviewProps) {
  useEscape(Boolean(url), onClose);
  if (!url) return null;
  const stop = (event: React.MouseEvent) => event.stopPropagation();
  return (
    <div className="q-media-preview" role="dialog" onClick={onClose}>
      <div className="q-media-preview-bar" onClick={stop}>
        <button type="button" onClick={() => void downloadMedia(url, kind)}>
          <DownloadIcon size={14} />
          下载
        </button>
        <button type="button" title="关闭（Esc）" onClick={onClose}>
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
