// A line of an answer that is one picture, video or audio link.
import { memo, useState } from "react";
import { DownloadIcon, ZoomInIcon } from "../../../controls/icons";
import { urlExtension } from "../markdown/blocks";
import { downloadMedia, type MediaKind } from "./downloadMedia";
import { MediaPreview } from "./MediaPreview";

export function DownloadButton({ url, kind, name }: { url: string; kind: MediaKind; name?: string }) {
  return (
    <button
      type="button"
      className="q-media-download"
      title="下载到本地"
      onClick={(event) => {
        event.stopPropagation();
        void downloadMedia(url, kind, name);
      }}
    >
      <DownloadIcon size={12} />
      下载
    </button>
  );
}

// The caption under a player: the given one, else the kind and the address's extension.
export function playerCaption(kind: "video" | "audio", url: string, caption: string): string {
  if (caption) return caption;
  const ext = urlExtension(url).toUpperCase();
  return kind === "video" ? `视频（${ext || "MP4"}）` : `音乐（${ext || "MP3"}）`;
}

export const MediaBlock = memo(function MediaBlock({
  type,
  url,
  caption,
}: {
  type: MediaKind;
  url: string;
  caption: string;
}) {
  const [preview, setPreview] = useState(false);
  const [broken, setBroken] = useState(false);
  if (type === "image") {
    return (
      <figure className="q-media q-media-image">
        <div className="q-media-frame">
          {!broken && (
            <img
              src={url}
              alt={caption || "图片"}
              onClick={() => setPreview(true)}
              onError={() => setBroken(true)}
            />
          )}
          <div className="q-media-hover">
            <button type="button" title="放大查看" onClick={() => setPreview(true)}>
              <ZoomInIcon size={12} />
            </button>
            <DownloadButton url={url} kind="image" />
          </div>
        </div>
        {caption && <figcaption>{caption}</figcaption>}
        <MediaPreview url={preview ? url : null} kind="image" onClose={() => setPreview(false)} />
      </figure>
    );
  }
  return (
    <figure className={`q-media q-media-${type}`}>
      {type === "video" ? (
        <video src={url} controls preload="metadata" />
      ) : (
        <audio src={url} controls preload="metadata" />
      )}
      <figcaption>
        {playerCaption(type, url, caption)}
        <DownloadButton url={url} kind={type} />
      </figcaption>
    </figure>
  );
});
