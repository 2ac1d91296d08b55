// "更新应用": the running version and the window's update state, the one the title bar's update
// panel shows; its button checks again or installs the update that was found.
import { RefreshIcon } from "../../../controls/icons";
import { checkForUpdates, type UpdateState } from "../../../layout/updateState";
import { useUpdateInstall, type InstallPhase } from "../../../layout/useUpdateInstall";
import { SettingsButton, SettingsCard, TabHeading } from "../settingsControls";

export interface UpdateTabView {
  status: string;
  error: boolean;
  button: { text: string; action: "check" | "install" | null; spinning: boolean };
}

// What the card shows for the shared update state and this tab's install phase.
export function updateTabView(state: UpdateState, phase: InstallPhase, percent: number): UpdateTabView {
  const check = (text: string) => ({ text, action: "check" as const, spinning: false });
  switch (state.updateStatus) {
    case "checking":
      return {
        status: "正在检查更新…",
        error: false,
        button: { text: "检查中…", action: null, spinning: true },
      };
    case "latest":
      return { status: "当前已是最新版本", error: false, button: check("检查更新") };
    case "error":
      return {
        status: `检查更新失败：${state.updateError || "无法连接到更新服务器"}`,
        error: true,
        button: check("重试"),
      };
    case "available":
      if (state.pendingUpdate === null) break;
      if (phase === "downloading") {
        const shown = percent > 0 ? `${percent}%` : "…";
        return {
          status: `正在下载更新 ${shown}`,
          error: false,
          button: { text: "安装更新", action: null, spinning: true },
        };
      }
      if (phase === "installing") {
        return {
          status: "下载完成，正在安装并重启…",
          error: false,
          button: { text: "安装更新", action: null, spinning: true },
        };
      }
      // A program that cannot install it says why and offers the check again, not the install.
      if (state.pendingUpdate.installBlocked) {
        return {
          status: `发现新版本 v${state.pendingUpdate.version}，${state.pendingUpdate.installBlocked}`,
          error: false,
          button: check("重新检查"),
        };
      }
      return {
        status: `发现新版本 v${state.pendingUpdate.version}，点击安装`,
        error: false,
        button: { text: "安装更新", action: "install", spinning: false },
      };
    case "idle":
      break;
  }
  return { status: "尚未检查更新", error: false, button: check("检查更新") };
}

export function UpdateTab({ state }: { state: UpdateState }) {
  const { phase, percent, installError, install } = useUpdateInstall();
  const view = updateTabView(state, phase, percent);
  const act = view.button.action === "install" ? install : () => checkForUpdates();
  return (
    <>
      <TabHeading title="更新应用" description="检查并安装新版本。" />
      <SettingsCard className="q-update-card">
        <div className="q-stack q-update-card-text">
          <div className="q-settings-item-title">当前版本</div>
          <div className="q-settings-value is-mono">{state.appVersion ? `v${state.appVersion}` : "—"}</div>
          <p className={view.error ? "q-update-card-status is-error" : "q-update-card-status"} role="status">
            {view.status}
          </p>
          {installError !== "" && <p className="q-update-card-status is-error">{installError}</p>}
        </div>
        <SettingsButton
          icon={<RefreshIcon size={14} className={view.button.spinning ? "q-spin" : undefined} />}
          onClick={view.button.action === null ? undefined : () => void act()}
          disabled={view.button.action === null}
          title={view.button.text}
        >
          {view.button.text}
        </SettingsButton>
      </SettingsCard>
    </>
  );
}
