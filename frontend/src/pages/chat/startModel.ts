// The models the chat page offers and the model it selects at start: the stored default when it
// is one of the chat models, else the first chat model; "auto" and the "tier:" keys stay.
import { useEffect, useMemo, useState } from "react";
import { api } from "../../api/commands";
import { modelCatalog, type CatalogModel } from "../../chat/modelCatalog";
import { useSignal } from "../../lib/signal";

const kComposerFields = [
  "key",
  "displayName",
  "provider",
  "reasoning",
  "multimodal",
  "defaultContextTokens",
  "contextTiers",
  "category",
  "tier",
  "remark",
  "badge",
] as const;

// The enabled models in catalogue order, with the fields the composer reads.
export function composerModels(models: readonly CatalogModel[]): CatalogModel[] {
  return models
    .filter((m) => m.enabled === true)
    .map((m) => {
      const reduced: Record<string, unknown> = {};
      for (const field of kComposerFields) if (m[field] !== undefined) reduced[field] = m[field];
      return { sortOrder: m.sortOrder, enabled: true, ...reduced } as CatalogModel;
    });
}

// The enabled models of the chat category (no category counts as chat).
export function chatModels(models: readonly CatalogModel[]): CatalogModel[] {
  return models.filter((m) => m.enabled === true && (m.category === undefined || m.category === "chat"));
}

const isRoutingChoice = (key: string) => key === "auto" || key.startsWith("tier:");

// The model to switch to, or null to keep `current`.
export function fallbackModel(current: string, chat: readonly CatalogModel[]): string | null {
  const first = chat[0];
  if (!first) return null;
  if (current === "") return first.key;
  if (isRoutingChoice(current) || chat.some((m) => m.key === current)) return null;
  return first.key;
}

export function useStartModel(currentModel: string, setModel: (key: string) => void) {
  const catalog = useSignal(modelCatalog);
  const [defaultApplied, setDefaultApplied] = useState(false);
  const chat = useMemo(() => chatModels(catalog.models), [catalog.models]);
  const ready = catalog.loaded && catalog.models.length > 0;

  useEffect(() => {
    if (!ready || defaultApplied) return;
    let live = true;
    api.settings
      .get({ key: "default_model" })
      .then((stored) => {
        if (live && typeof stored === "string" && stored !== "" && chat.some((m) => m.key === stored)) {
          setModel(stored);
        }
      })
      .catch(() => {})
      .finally(() => {
        if (live) setDefaultApplied(true);
      });
    return () => {
      live = false;
    };
  }, [ready, defaultApplied, chat, setModel]);

  useEffect(() => {
    if (!defaultApplied || !ready) return;
    const next = fallbackModel(currentModel, chat);
    if (next !== null) setModel(next);
  }, [defaultApplied, ready, currentModel, chat, setModel]);

  return useMemo(() => composerModels(catalog.models), [catalog.models]);
}
