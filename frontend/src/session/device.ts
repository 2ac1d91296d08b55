// The device record sent to the account server.
import { api } from "../api/commands";
import { insideApp } from "../api/bridge";
import { localStore } from "../lib/storage";
import { randomUuid } from "../lib/uuid";

export interface DeviceRecord {
  machineId: string;
  hostname: string;
  os: string;
  osVersion?: string;
  arch?: string;
  appVersion: string;
}

export const kMachineIdKey = "quenlow_machine_id";

// Inside the application the back end describes the machine; otherwise (or when
// it has no machine id) a random id kept in local storage stands for it.
// Answers undefined when local storage cannot be used.
export async function collectDeviceInfo(): Promise<DeviceRecord | undefined> {
  if (insideApp()) {
    try {
      const info = await api.shell.getDeviceInfo();
      if (info && typeof info.machineId === "string" && info.machineId !== "") {
        return {
          machineId: info.machineId,
          hostname: info.hostname,
          os: info.os,
          // Null when the system's version could not be read: left out.
          ...(typeof info.osVersion === "string" ? { osVersion: info.osVersion } : {}),
          arch: info.arch,
          appVersion: info.appVersion,
        };
      }
    } catch {
      // fall through to the stored id
    }
  }
  const store = localStore();
  if (!store) return undefined;
  try {
    let id = store.getItem(kMachineIdKey);
    if (!id) {
      id = randomUuid();
      store.setItem(kMachineIdKey, id);
    }
    return { machineId: id, hostname: "", os: navigator.platform || "unknown", appVersion: "web" };
  } catch {
    return undefined;
  }
}
