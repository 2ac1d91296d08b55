// The profile tab's state and calls: the account, its id copied, its web page opened, signing out.
import { useState } from "react";
import { openExternal } from "../../../api/shellOpen";
import { useSignal } from "../../../lib/signal";
import { serverBaseUrl } from "../../../session/serverBase";
import { currentUser, signOut } from "../../../session/sessionStore";

export const accountPageUrl = () => `${serverBaseUrl()}/account.html`;

// The signed-in user, copying the account id, the account page and signing out after asking.
export function useProfileTab(showNotice: (text: string) => void) {
  const user = useSignal(currentUser);
  const [logoutOpen, setLogoutOpen] = useState(false);
  const id = user?.id ?? "";

  const copyId = async () => {
    if (id === "") return;
    try {
      await navigator.clipboard.writeText(id);
      showNotice("已复制账户 ID");
    } catch {
      showNotice("复制失败");
    }
  };
  const logout = async () => {
    setLogoutOpen(false);
    try {
      await signOut();
    } catch {
      showNotice("登出失败，请重试");
    }
  };
  // The desktop's browser opens the page; a refusal leaves the settings page as it is.
  const openAccountPage = () => void openExternal(accountPageUrl()).catch(() => {});
  return { user, id, logoutOpen, setLogoutOpen, copyId, logout, openAccountPage };
}
