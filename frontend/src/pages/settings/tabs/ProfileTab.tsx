// "个人资料": the signed-in account, the account web page and signing out.
import { ConfirmDialog } from "../../../controls/ConfirmDialog";
import { SettingsButton, SettingsCard, SettingsItem, TabHeading } from "../settingsControls";
import { useProfileTab } from "./useProfileTab";

export { accountPageUrl } from "./useProfileTab";

const shown = (text: string | undefined) => (text ? text : "—");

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
