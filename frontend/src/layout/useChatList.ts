// The workbench's chat list: loaded when the frame mounts, and again whenever a chat's title
// changes.
import { useEffect } from "react";
import { onChatTitleUpdated } from "../api/events";
import { chatStore } from "../chat/chatStore";

export function useChatList(): void {
  useEffect(() => {
    void chatStore.loadChats();
    let stop: (() => void) | undefined;
    let removed = false;
    onChatTitleUpdated(() => void chatStore.loadChats())
      .then((unsubscribe) => {
        if (removed) unsubscribe();
        else stop = unsubscribe;
      })
      .catch(() => {});
    return () => {
      removed = true;
      stop?.();
    };
  }, []);
}
