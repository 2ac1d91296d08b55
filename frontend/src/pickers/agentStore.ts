// The agents a chat can be given, shared by every agent picker of the page.
import type { Agent } from "../api/contract.gen";
import { api } from "../api/commands";
import { signal, useSignal } from "../lib/signal";

export const kBuiltinAgentId = "builtin-xiaoq";

const agents = signal<Agent[]>([]);

export const agentStore = {
  agents,
  // Replaces the list with the back end's; a failure keeps the list it had.
  load: async (): Promise<void> => {
    try {
      agents.set(await api.agents.list());
    } catch (error) {
      console.error("Failed to load agents:", error);
    }
  },
  // The agent of `id` when it is listed, else the built-in agent, else none.
  resolve: (id: string | null | undefined): Agent | undefined => resolveAgent(agents.get(), id),
};

export function resolveAgent(list: readonly Agent[], id: string | null | undefined): Agent | undefined {
  const chosen = id ? list.find((a) => a.id === id) : undefined;
  return chosen ?? list.find((a) => a.id === kBuiltinAgentId);
}

export const useAgents = (): Agent[] => useSignal(agents);
