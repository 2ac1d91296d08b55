// "个人资料": the signed-in account, the account web page and signing out.
import { useState } from "react";
import { openExternal } from "../../../api/shellOpen";
import { ConfirmDialog } from "../../../controls/ConfirmDialog";
import { useSignal } from "../../../lib/signal";
import { serverBaseUrl } from "../../../session/serverBase";
import { currentUser, signOut } from "../../../session/sessionStore";
import { SettingsButton, SettingsCard, SettingsItem, TabHeading } from "../settingsControls";

export const accountPageUrl = () => `${serverBaseUrl()}/account.html`;

const shown = (text: string | undefined) => (text ? text : "—");

// The signed-in user, copying the account id, the account page and signing out after asking.
function useProfileTab(showNotice: (text: string) => void) {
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

export function ProfileTab({ showNotice }: { showNotice: (text: string) => void }) {
  const { user, id, logoutOpen, setLogoutOpen, copyId, logout, openAccountPage } = useProfileTab(showNotice);
  return (
    <>
      <TabHeading title="个人资料" />
      <SettingsCard>
        <SettingsItem
          title="用户名"
          description="登录账户"
          control={<span className="q-settings-value">{shown(user?.username)}</span>}
        />
        <SettingsItem
          title="邮箱"
          description="账户绑定邮箱"
          control={<span className="q-settings-value">{shown(user?.email)}</span>}
        />
        <SettingsItem
          title="账户 ID"
          description="唯一标识符"
          last
          control={
            <span className="q-settings-inline">
              <span className="q-settings-value is-mono">{shown(id)}</span>
              <SettingsButton small onClick={() => void copyId()} disabled={id === ""}>
                复制
              </SettingsButton>
            </span>
          }
        />
      </SettingsCard>
      <SettingsCard>
        <SettingsItem
          title="账户安全"
          description="在官网修改密码与查看登录记录"
          control={
            <SettingsButton small onClick={openAccountPage}>
              前往官网
            </SettingsButton>
          }
        />
        <SettingsItem
          title="登出"
          description="退出当前账户"
          last
          control={
            <SettingsButton small danger onClick={() => setLogoutOpen(true)}>
              登出
            </SettingsButton>
          }
        />
      </SettingsCard>
      <ConfirmDialog
        open={logoutOpen}
        title="确定要退出登录吗？"
        danger
        width={380}
        confirmText="退出登录"
        onConfirm={() => void logout()}
        onCancel={() => setLogoutOpen(false)}
      />
    </>
  );
}
