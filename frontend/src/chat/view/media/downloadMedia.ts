// Saves a media address (web address, data URL or local URL) as a file. Never reports an error:
// a web address that cannot be fetched is opened in a new window instead.

export type MediaKind = "image" | "video" | "audio";

const kKindExtensions: Readonly<Record<MediaKind, string>> = { image: "png", video: "mp4", audio: "mp3" };
const kReleaseMs = 60_000;

// The file name: the given one, else the address's last path piece when it has an extension,
// else "media-{time}.{kind's extension}".
export function mediaFileName(url: string, kind: MediaKind, name?: string): string {
  if (name) return name;
  const path = url.replace(/[?#].*$/s, "");
  const last =
    path
      .split("/")
      .filter((piece) => piece !== "")
      .pop() ?? "";
  if (/\.[A-Za-z0-9]{2,5}$/.test(last) && !/^[a-z]+:$/i.test(last)) return last;
  return `media-${Date.now()}.${kKindExtensions[kind]}`;
}

export function triggerDownload(href: string, fileName: string): void {
  const link = document.createElement("a");
  link.href = href;
  link.download = fileName;
  link.rel = "noopener";
  document.body.appendChild(link);
  link.click();
  link.remove();
}

export async function downloadMedia(url: string, kind: MediaKind, name?: string): Promise<void> {
  const fileName = mediaFileName(url, kind, name);
  if (!/^https?:\/\//i.test(url)) {
    triggerDownload(url, fileName);
    return;
  }
  try {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`status ${response.status}`);
    const objectUrl = URL.createObjectURL(await response.blob());
    triggerDownload(objectUrl, fileName);
    setTimeout(() => URL.revokeObjectURL(objectUrl), kReleaseMs);
  } catch {
    window.open(url, "_blank", "noopener");
  }
}
