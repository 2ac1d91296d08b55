// Images attached to the next message: read from the file chooser or a paste as data URLs.
import type { MessageImage } from "../chat/messages";

export function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("read failed"));
    reader.readAsDataURL(file);
  });
}

const isImage = (type: string) => type.startsWith("image/");

// The chosen files that are images, as attachments in their order; other files are skipped.
export async function imagesFromFiles(files: Iterable<File>): Promise<MessageImage[]> {
  const images: MessageImage[] = [];
  for (const file of files) {
    if (!isImage(file.type)) continue;
    images.push({ data: await readAsDataUrl(file), mediaType: file.type, name: file.name });
  }
  return images;
}

// The image items of a clipboard's items.
export function clipboardImages(items: DataTransferItemList | null | undefined): DataTransferItem[] {
  return items ? Array.from(items).filter((item) => item.kind === "file" && isImage(item.type)) : [];
}

// The pasted images as attachments; a pasted image without a file name is named by the time.
export async function imagesFromClipboard(
  items: DataTransferItem[],
  now: () => number,
): Promise<MessageImage[]> {
  const images: MessageImage[] = [];
  for (const item of items) {
    const file = item.getAsFile();
    if (!file) continue;
    const name = file.name ? file.name : `pasted-image-${now()}`;
    images.push({ data: await readAsDataUrl(file), mediaType: item.type, name });
  }
  return images;
}
