// The folder the task panel shows: the application setting `workspace_dir`, read when the panel
// mounts and followed through the folder card's "quenlow:workspace-changed".
import { useEffect, useState } from "react";
import { api } from "../../../api/commands";
import { kWorkspaceChangedEvent } from "../../../layout/workspaceFolders";

export interface BoundWorkspace {
  bound: boolean;
  root: string;
}

export function boundWorkspace(folder: string | null): BoundWorkspace {
  return folder ? { bound: true, root: folder } : { bound: false, root: "" };
}

export function useBoundWorkspace(): BoundWorkspace {
  const [folder, setFolder] = useState<string | null>(null);
  useEffect(() => {
    let changed = false;
    const onChanged = (event: Event) => {
      changed = true;
      const detail = (event as CustomEvent<unknown>).detail;
      setFolder(typeof detail === "string" ? detail : null);
    };
    window.addEventListener(kWorkspaceChangedEvent, onChanged);
    api.settings
      .get({ key: "workspace_dir" })
      .then((value) => {
        // A folder chosen meanwhile is newer than the stored one read here.
        if (!changed) setFolder(typeof value === "string" ? value : null);
      })
      .catch(() => {});
    return () => window.removeEventListener(kWorkspaceChangedEvent, onChanged);
  }, []);
  return boundWorkspace(folder);
}
