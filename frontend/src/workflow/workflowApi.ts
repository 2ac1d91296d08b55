// The workflow service on the account server: four endpoints under /api/workflow, each answering
// the server's JSON as it is, through the page's one account-server client (no envelope, no
// token refresh and no retry).
import { pathSegment, serviceRequest } from "../session/accountClient";
import type { WorkflowEdge, WorkflowNode } from "./workflowGraph";

export interface SavedWorkflow {
  // Left out for a workflow never saved.
  id?: string;
  name: string;
  description: string;
  nodes: WorkflowNode[];
  edges: WorkflowEdge[];
}

const workflow = (id: string) => `/api/workflow/${pathSegment(id)}`;

export const workflowApi = {
  list: async () => serviceRequest("/api/workflow"),
  save: async (saved: SavedWorkflow) => serviceRequest("/api/workflow", { method: "POST", body: saved }),
  generate: async (text: string) =>
    serviceRequest("/api/workflow/generate", { method: "POST", body: { text } }),
  run: async (id: string) => serviceRequest(`${workflow(id)}/run`, { method: "POST" }),
  remove: async (id: string) => serviceRequest(workflow(id), { method: "DELETE" }),
};
