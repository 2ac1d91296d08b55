// The download and installation of the update the last check found, with its progress: one per
// view that offers it (the update panel, the settings page's update tab).
import { useRef, useState } from "react";
import type { UpdateProgress } from "../api/updater";
import { useSignal } from "../lib/signal";
import { failureText, updateState } from "./updateState";

export type InstallPhase = "idle" | "downloading" | "installing";

// The percentage after one progress event: at most 99 until the download has finished.
export function progressAfter(
  event: UpdateProgress,
  counts: { total: number; received: number },
  percent: number,
): number {
  if (event.event === "Started") {
    counts.total = event.data.contentLength ?? 0;
    return percent;
  }
  if (event.event === "Finished") return 100;
  counts.received += event.data.chunkLength;
  return counts.total > 0 ? Math.min(99, Math.round((counts.received / counts.total) * 100)) : percent;
}

export interface UpdateInstall {
  phase: InstallPhase;
  percent: number;
  installError: string;
  // Does nothing without a found update or while one install runs.
  install: () => Promise<void>;
}

export function useUpdateInstall(): UpdateInstall {
  const state = useSignal(updateState);
  const [phase, setPhase] = useState<InstallPhase>("idle");
  const [percent, setPercent] = useState(0);
  const [installError, setInstallError] = useState("");
  const installing = useRef(false);

  const install = async () => {
    const update = state.pendingUpdate;
    if (!update || installing.current) return;
    installing.current = true;
    setPhase("downloading");
    setPercent(0);
    setInstallError("");
    const counts = { total: 0, received: 0 };
    let shown = 0;
    try {
      await update.downloadAndInstall((event) => {
        shown = progressAfter(event, counts, shown);
        setPercent(shown);
      });
      setPhase("installing");
    } catch (error) {
      setInstallError(failureText(error));
      setPhase("idle");
      installing.current = false;
    }
  };

  return { phase, percent, installError, install };
}
