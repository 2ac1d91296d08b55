// Tabs of features this program does not have yet (remote access, the browser extension, sleep
// prevention, the sandbox, the experiments): their controls are shown off and disabled.
import { DisabledCard, TabHeading } from "../settingsControls";
import { kConnectionOptions, kExperimentOptions, kSandboxOptions } from "../settingsOptions";

export function ConnectionsTab() {
  return (
    <>
      <TabHeading title="连接" description="远程访问、浏览器扩展与计算机使用。" />
      <DisabledCard options={kConnectionOptions} />
    </>
  );
}

export function SecurityTab() {
  return (
    <>
      <TabHeading title="安全" description="独立沙箱环境，任务在隔离空间中执行。" />
      <DisabledCard options={kSandboxOptions} />
    </>
  );
}

export function ExperimentalTab() {
  return (
    <>
      <TabHeading title="实验特性" description="抢先体验实验性功能。" />
      <DisabledCard options={kExperimentOptions} />
    </>
  );
}
