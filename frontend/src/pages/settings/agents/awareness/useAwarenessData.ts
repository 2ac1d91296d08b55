// What the awareness tab loads for one agent, step by step, each step failing on its own. The
// load runs again for another agent, when asked (after a reset, a clear or an import) and when
// the window gets the focus back (a file saved in the editor window shows its new size).
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../../../api/commands";
import type {
  AwarenessActivity,
  AwarenessFileEntry,
  AwarenessIndexStats,
  AwarenessIndexStatus,
  DailyLogGroup,
  ReflectionLogEntry,
} from "../../../../api/contract.gen";
import { kWorkspaceKey } from "../../../../chat/newChat";
import { readItem } from "../../../../lib/storage";

// The globally chosen working folder, read afresh at each use; "" when none is stored.
export const currentWorkspace = () => readItem(kWorkspaceKey) ?? "";

export interface AwarenessData {
  files: AwarenessFileEntry[];
  reflections: ReflectionLogEntry[];
  stats: AwarenessIndexStats | null;
  index: AwarenessIndexStatus | null;
  activity: AwarenessActivity | null;
  voiceText: string;
  dailyLogs: DailyLogGroup[];
}

export const kNoAwareness: AwarenessData = {
  files: [],
  reflections: [],
  stats: null,
  index: null,
  activity: null,
  voiceText: "",
  dailyLogs: [],
};

async function attempt<T>(step: () => Promise<T>): Promise<{ ok: true; value: T } | { ok: false }> {
  try {
    return { ok: true, value: await step() };
  } catch {
    return { ok: false };
  }
}

export interface AwarenessLoad {
  data: AwarenessData;
  reload: () => Promise<void>;
  patch: (fields: Partial<AwarenessData>) => void;
}

export function useAwarenessData(agentId: string): AwarenessLoad {
  const [data, setData] = useState<AwarenessData>(kNoAwareness);
  // Answers for an agent that is no longer shown are dropped.
  const shownAgent = useRef(agentId);
  shownAgent.current = agentId;

  const reload = useCallback(async () => {
    const id = agentId;
    const workspace = currentWorkspace();
    const apply = (fields: Partial<AwarenessData>) => {
      if (shownAgent.current === id) setData((old) => ({ ...old, ...fields }));
    };
    const files = await attempt(() => api.agents.listAwareness({ agentId: id }));
    const reflections = files.ok
      ? await attempt(() => api.reflection.list({ agentId: id, workspace }))
      : null;
    apply({
      files: files.ok && reflections?.ok ? files.value : [],
      ...(reflections?.ok ? { reflections: reflections.value } : {}),
    });
    const stats = await attempt(() => api.agents.awarenessStats({ agentId: id }));
    apply({ stats: stats.ok ? stats.value : null });
    const index = await attempt(() => api.agents.awarenessIndex({ agentId: id }));
    apply({ index: index.ok ? index.value : null });
    const activity = await attempt(() => api.agents.awarenessActivity({ agentId: id, workspace }));
    apply({ activity: activity.ok ? activity.value : null });
    const voice = await attempt(() => api.agents.readVoiceMemory({ agentId: id }));
    apply({ voiceText: voice.ok && typeof voice.value === "string" ? voice.value : "" });
    const logs = await attempt(() => api.agents.listDailyLogs({ workspace }));
    apply({ dailyLogs: logs.ok ? logs.value : [] });
  }, [agentId]);

  useEffect(() => {
    setData(kNoAwareness);
    void reload();
    const onFocus = () => void reload();
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [reload]);

  const patch = useCallback(
    (fields: Partial<AwarenessData>) => setData((old) => ({ ...old, ...fields })),
    [],
  );
  return { data, reload, patch };
}
