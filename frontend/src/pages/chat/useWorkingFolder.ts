// The folder shown for the open chat and whether it is still usable: the chat's own folder
// (an empty one means none), else the globally chosen one. It is checked again when the window
// regains focus and when the folder card picks another; only the latest check's answer is shown.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Chat } from "../../api/contract.gen";
import { kWorkspaceKey } from "../../chat/newChat";
import { checkFolder, kWorkspaceChangedEvent, type FolderStatus } from "../../layout/workspaceFolders";
import { readItem } from "../../lib/storage";

// The folder of `chat`: its `work_dir` when set ("" meaning none), else the stored one.
export function folderOf(chat: Chat | undefined): string | null {
  if (chat && chat.work_dir !== null && chat.work_dir !== undefined) {
    return chat.work_dir === "" ? null : chat.work_dir;
  }
  return readItem(kWorkspaceKey);
}

export function useWorkingFolder(chat: Chat | undefined) {
  const [folder, setFolder] = useState<string | null>(null);
  const [status, setStatus] = useState<FolderStatus>(null);
  const shown = useRef<string | null>(null);
  const checks = useRef(0);

  const check = useCallback(async (path: string | null) => {
    shown.current = path;
    const turn = ++checks.current;
    if (path === null) {
      setStatus(null);
      return;
    }
    const status = await checkFolder(path);
    if (checks.current === turn) setStatus(status);
  }, []);

  const show = useCallback(
    (path: string | null) => {
      setFolder(path);
      void check(path);
    },
    [check],
  );

  const chosen = folderOf(chat);
  useEffect(() => show(chosen), [chosen, show]);

  useEffect(() => {
    const onFocus = () => void check(shown.current);
    const onChanged = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      show(typeof detail === "string" && detail !== "" ? detail : null);
    };
    window.addEventListener("focus", onFocus);
    window.addEventListener(kWorkspaceChangedEvent, onChanged);
    return () => {
      window.removeEventListener("focus", onFocus);
      window.removeEventListener(kWorkspaceChangedEvent, onChanged);
    };
  }, [check, show]);

  return { folder, status };
}
