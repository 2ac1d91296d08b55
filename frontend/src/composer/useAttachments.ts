// The composer's image attachments: chosen through the hidden file input or pasted; a model that
// takes text only refuses them with a notice.
import { useRef, useState } from "react";
import type { MessageImage } from "../chat/messages";
import { clipboardImages, imagesFromClipboard, imagesFromFiles } from "./attachments";
import { kTextOnlyNotice } from "./composerRules";

export interface Attachments {
  images: MessageImage[];
  chooser: React.RefObject<HTMLInputElement | null>;
  // Opens the file chooser, or shows the text-only notice.
  choose: () => void;
  onChosen: (input: HTMLInputElement) => Promise<void>;
  onPaste: (event: React.ClipboardEvent<HTMLTextAreaElement>) => void;
  remove: (index: number) => void;
  clear: () => void;
}

export function useAttachments(takesImages: boolean, notify: (text: string) => void): Attachments {
  const [images, setImages] = useState<MessageImage[]>([]);
  const chooser = useRef<HTMLInputElement>(null);
  const add = (more: MessageImage[]) => {
    if (more.length > 0) setImages((current) => [...current, ...more]);
  };

  const choose = () => {
    if (!takesImages) notify(kTextOnlyNotice);
    else chooser.current?.click();
  };

  const onChosen = async (input: HTMLInputElement) => {
    const files = Array.from(input.files ?? []);
    input.value = "";
    if (!takesImages) {
      notify(kTextOnlyNotice);
      return;
    }
    add(await imagesFromFiles(files));
  };

  const onPaste = (event: React.ClipboardEvent<HTMLTextAreaElement>) => {
    const items = clipboardImages(event.clipboardData?.items);
    if (items.length === 0) return;
    event.preventDefault();
    if (!takesImages) {
      notify(kTextOnlyNotice);
      return;
    }
    void imagesFromClipboard(items, Date.now).then(add);
  };

  const remove = (index: number) => setImages((current) => current.filter((_, i) => i !== index));
  return { images, chooser, choose, onChosen, onPaste, remove, clear: () => setImages([]) };
}
