// Tabs of features this program does not have yet (remote access, the browser extension, sleep
// prevention, the sandbox, the experiments): their controls are shown off and disabled.
import {
  kNotOpenBadge,
  SettingsButton,
  SettingsCard,
  SettingsItem,
  SettingsSelect,
  SettingsSwitch,
  TabHeading,
} from "../settingsControls";

export const kSandboxUnavailable = "当前系统不可用";

export function ConnectionsTab() {
  return (
    <>
      <TabHeading title="连接" description="远程访问、浏览器扩展与计算机使用。" />
      <SettingsCard>
        <SettingsItem
          title="远程访问"
          badge={kNotOpenBadge}
          description="通过移动端远程控制桌面"
          control={<SettingsSwitch label="远程访问" checked={false} />}
        />
        <SettingsItem
          title="浏览器扩展"
          badge={kNotOpenBadge}
          description="启用浏览器自动化功能"
          control={<SettingsSwitch label="浏览器扩展" checked={false} />}
        />
        <SettingsItem
          title="防止睡眠"
          badge={kNotOpenBadge}
          description="工具执行时阻止系统进入睡眠"
          last
          control={<SettingsSwitch label="防止睡眠" checked={false} />}
        />
      </SettingsCard>
    </>
  );
}

// The sandbox does not exist on this system: its switch stays off and cannot be turned on.
export function SecurityTab() {
  return (
    <>
      <TabHeading title="安全" description="独立沙箱环境，任务在隔离空间中执行。" />
      <SettingsCard>
        <SettingsItem
          title="启用"
          badge={kSandboxUnavailable}
          description="开启虚拟化隔离沙箱"
          last
          control={<SettingsSwitch label="启用沙箱" checked={false} />}
        />
      </SettingsCard>
    </>
  );
}

export function ExperimentalTab() {
  return (
    <>
      <TabHeading title="实验特性" description="抢先体验实验性功能。" />
      <SettingsCard>
        <SettingsItem
          title="进程折叠"
          badge={kNotOpenBadge}
          description="工具执行中的中间进程折叠方式"
          control={<SettingsSelect label="进程折叠" value="默认" options={[]} disabled />}
        />
        <SettingsItem
          title="旧版消息迁移"
          badge={kNotOpenBadge}
          description="检测并修复旧版对话格式"
          last
          control={<SettingsButton small>检查</SettingsButton>}
        />
      </SettingsCard>
    </>
  );
}
