// "系统设置": the running version and platform; cache and data management are not open yet.
import { useEffect, useState } from "react";
import { api } from "../../../api/commands";
import { DisabledCard, SettingsCard, SettingsItem, TabHeading } from "../settingsControls";
import { kCacheOptions, kDataOptions } from "../settingsOptions";

const kSystemNames: Record<string, string> = { linux: "Linux", windows: "Windows", macos: "macOS" };

// "Linux · 本地运行" for the host's `os`; the bare "本地运行" while it is unknown.
export function runtimeLine(os: string | null): string {
  if (!os) return "本地运行";
  return `${kSystemNames[os] ?? os} · 本地运行`;
}

// The host's `os`, null until it has answered; a failed read leaves the bare "本地运行".
function useHostOs(): string | null {
  const [os, setOs] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    api.shell
      .getDeviceInfo()
      .then((info) => live && setOs(typeof info?.os === "string" ? info.os : null))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);
  return os;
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
