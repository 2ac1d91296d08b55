// One model's preferences for a settings view: read when the model changes, and on every change
// merged, shown and stored at once.
import { useCallback, useEffect, useState } from "react";
import {
  resolveModelPrefs,
  saveModelPrefs,
  type CatalogModel,
  type ResolvedModelPrefs,
  type StoredModelPrefs,
} from "../chat/modelCatalog";

export type PrefsChange = Partial<Omit<ResolvedModelPrefs, "thinking">> & {
  thinking?: Partial<ResolvedModelPrefs["thinking"]>;
};

// The stored form of resolved preferences; an unset temperature is left out.
export function storedForm(prefs: ResolvedModelPrefs): StoredModelPrefs {
  const stored: StoredModelPrefs = {
    streaming: prefs.streaming,
    contextTokens: prefs.contextTokens,
    multimodal: prefs.multimodal,
    thinking: { ...prefs.thinking },
    videoResolution: prefs.videoResolution,
  };
  if (prefs.temperature !== undefined) stored.temperature = prefs.temperature;
  return stored;
}

export function mergePrefs(prefs: ResolvedModelPrefs, change: PrefsChange): ResolvedModelPrefs {
  return { ...prefs, ...change, thinking: { ...prefs.thinking, ...change.thinking } };
}

export function useModelPrefs(model: CatalogModel): [ResolvedModelPrefs, (change: PrefsChange) => void] {
  const [prefs, setPrefs] = useState(() => resolveModelPrefs(model));
  useEffect(() => setPrefs(resolveModelPrefs(model)), [model]);
  const change = useCallback(
    (patch: PrefsChange) => {
      const next = mergePrefs(resolveModelPrefs(model), patch);
      setPrefs(next);
      saveModelPrefs(model.key, storedForm(next));
    },
    [model],
  );
  return [prefs, change];
}
