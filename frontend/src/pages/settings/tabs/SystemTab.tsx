// "系统设置": the running version and platform; cache and data management are not open yet.
import { DisabledCard, SettingsCard, SettingsItem, TabHeading } from "../settingsControls";
import { kCacheOptions, kDataOptions } from "../settingsOptions";
import { useHostOs } from "./useHostOs";

const kSystemNames: Record<string, string> = { linux: "Linux", windows: "Windows", macos: "macOS" };

// "Linux · 本地运行" for the host's `os`; the bare "本地运行" while it is unknown.
export function runtimeLine(os: string | null): string {
  if (!os) return "本地运行";
  return `${kSystemNames[os] ?? os} · 本地运行`;
}

export function SystemTab({ versionText }: { versionText: string }) {
  const os = useHostOs();
  return (
    <>
      <TabHeading title="系统设置" description="应用信息与缓存管理。" />
      <SettingsCard>
        <SettingsItem title="版本信息" description={versionText} last />
      </SettingsCard>
      <SettingsCard>
        <SettingsItem
          title="运行环境"
          description={
            <span className="q-settings-inline">
              <span className="q-settings-dot" />
              {runtimeLine(os)}
            </span>
          }
          last
        />
      </SettingsCard>
      <DisabledCard options={kCacheOptions} />
      <DisabledCard options={kDataOptions} />
    </>
  );
}
