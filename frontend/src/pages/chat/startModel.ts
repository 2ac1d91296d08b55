// The models the chat page offers and the model the open chat answers with: its agent's own
// model when the page offers it, else the stored default at start when it is one of the chat
// models, else the first chat model; "auto" and the "tier:" keys stay.
import { useEffect, useMemo, useState } from "react";
import { api } from "../../api/commands";
import { chatStore } from "../../chat/chatStore";
import { modelCatalog, type CatalogModel } from "../../chat/modelCatalog";
import { useSignal } from "../../lib/signal";
import { agentStore, resolveAgent, useAgents } from "../../pickers/agentStore";

// The enabled models in catalogue order, whole: the pickers read their routing and display
// fields (`pricingTag`, `tier`, `badge` …).
export function composerModels(models: readonly CatalogModel[]): CatalogModel[] {
  return models.filter((m) => m.enabled === true);
}

// The enabled models of the chat category (no category counts as chat).
export function chatModels(models: readonly CatalogModel[]): CatalogModel[] {
  return models.filter((m) => m.enabled === true && (m.category === undefined || m.category === "chat"));
}

const isRoutingChoice = (key: string) => key === "auto" || key.startsWith("tier:");

// Whether the page can send with `key`: a chat model of the catalogue, "auto" or a "tier:" key.
export const isOffered = (key: string, chat: readonly CatalogModel[]): boolean =>
  key !== "" && (isRoutingChoice(key) || chat.some((m) => m.key === key));

// The model to switch to, or null to keep `current`.
export function fallbackModel(current: string, chat: readonly CatalogModel[]): string | null {
  const first = chat[0];
  if (!first) return null;
  if (isOffered(current, chat)) return null;
  return first.key;
}

// The open chat's agent's own model when the page can send with it and it is not current
// already; else null, and `current` stays (the fallback rule keeps it usable).
export function agentModelFor(
  agentModel: string,
  current: string,
  chat: readonly CatalogModel[],
): string | null {
  return agentModel !== current && isOffered(agentModel, chat) ? agentModel : null;
}

// The own model of the open chat's agent (the built-in agent's when the chat names none, or no
// chat is open); empty when it has none.
function useOpenAgentModel(): string {
  const agents = useAgents();
  const agentId = chatStore.use((s) => s.chats.find((c) => c.id === s.currentChatId)?.agent_id ?? "");
  return resolveAgent(agents, agentId)?.default_model ?? "";
}

export function useStartModel(currentModel: string, setModel: (key: string) => void) {
  const catalog = useSignal(modelCatalog);
  const [defaultApplied, setDefaultApplied] = useState(false);
  const chat = useMemo(() => chatModels(catalog.models), [catalog.models]);
  const ready = catalog.loaded && catalog.models.length > 0;
  const agentModel = useOpenAgentModel();

  // The agents as they are now: an agent's model may have changed on the settings page.
  useEffect(() => {
    void agentStore.load();
  }, []);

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
    // The agent's own model comes below; no other is chosen on the way.
    if (!defaultApplied || !ready || isOffered(agentModel, chat)) return;
    const next = fallbackModel(currentModel, chat);
    if (next !== null) setModel(next);
  }, [defaultApplied, ready, currentModel, agentModel, chat, setModel]);

  // The open chat answers with its agent's model, taken when the chat, its agent or the agent's
  // model changes (not on every change of the current model: a choice in the agent picker is
  // the chat's at once, before the agent's saved model says so).
  useEffect(() => {
    if (!defaultApplied || !ready) return;
    const next = agentModelFor(agentModel, chatStore.get().currentModel, chat);
    if (next !== null) setModel(next);
  }, [defaultApplied, ready, agentModel, chat, setModel]);

  return useMemo(() => composerModels(catalog.models), [catalog.models]);
}
