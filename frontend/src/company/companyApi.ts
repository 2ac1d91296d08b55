// The company service on the account server: seven calls under /api/company, each answering the
// server's JSON as it is. Unlike `serverRequest` there is no envelope, no token refresh and no
// retry.
import { isObject } from "../lib/json";
import { serverBaseUrl } from "../session/serverBase";
import { serverExchange } from "../session/serverExchange";
import { storedToken } from "../session/tokens";
import type { NewEmployee } from "./companyRecords";

export interface CompanyRequestOptions {
  method?: string;
  // Sent as JSON when given.
  body?: unknown;
}

export const kBadIdText = "无效的编号";

// The text a failed call shows: its error's message, else `fallback`.
export function failureNotice(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== "" ? error.message : fallback;
}

// The JSON content type when the call has a body, and the stored bearer token (none is sent when
// signed out).
export function companyHeaders(hasBody: boolean): Record<string, string> {
  const headers: Record<string, string> = {};
  if (hasBody) headers["Content-Type"] = "application/json";
  const token = storedToken();
  if (token) headers.Authorization = `Bearer ${token}`;
  return headers;
}

// The text a failed status fails with: the JSON body's non-empty `error`, else the status.
function failureText(status: number, body: string): string {
  try {
    const value: unknown = JSON.parse(body);
    if (isObject(value) && typeof value.error === "string" && value.error !== "") return value.error;
  } catch {
    // not JSON: the status text below
  }
  return `HTTP error! status: ${status}`;
}

// Sends one request to the account server and answers its body parsed as JSON (null for an empty
// body). A failed status fails with `failureText`; a network failure or time-out propagates.
export async function companyRequest(path: string, options: CompanyRequestOptions = {}): Promise<unknown> {
  const hasBody = options.body !== undefined;
  const { status, ok, body } = await serverExchange(
    serverBaseUrl() + path,
    {
      method: options.method ?? "GET",
      headers: companyHeaders(hasBody),
      body: hasBody ? JSON.stringify(options.body) : null,
    },
    async (response) => ({ status: response.status, ok: response.ok, body: await response.text() }),
  );
  if (!ok) throw new Error(failureText(status, body));
  return body === "" ? null : (JSON.parse(body) as unknown);
}

// An id as one path segment. Ids come from the server: one that would step out of its segment
// ("." or "..", which URLs resolve even when escaped) is refused, every other is escaped.
function segment(id: string): string {
  if (id === "" || id === "." || id === "..") throw new Error(kBadIdText);
  return encodeURIComponent(id);
}

const company = (id: string) => `/api/company/${segment(id)}`;

export const companyApi = {
  // Arguments not given are left out of the body.
  startCompanyAutopilot: async (goal: string, budget?: number, days?: number, conditions?: string) => {
    const body: Record<string, unknown> = { goal };
    if (budget !== undefined) body.budget = budget;
    if (days !== undefined) body.days = days;
    if (conditions !== undefined) body.conditions = conditions;
    return companyRequest("/api/company/autopilot", { method: "POST", body });
  },
  listCompanies: async () => companyRequest("/api/company"),
  getCompany: async (companyId: string) => companyRequest(company(companyId)),
  addCompanyEmployee: async (companyId: string, employee: NewEmployee) =>
    companyRequest(`${company(companyId)}/employees`, { method: "POST", body: employee }),
  removeCompanyEmployee: async (companyId: string, employeeId: string) =>
    companyRequest(`${company(companyId)}/employees/${segment(employeeId)}`, { method: "DELETE" }),
  retryCompanyTask: async (companyId: string, taskId: string) =>
    companyRequest(`${company(companyId)}/tasks/${segment(taskId)}/retry`, { method: "POST" }),
  cancelCompany: async (companyId: string) =>
    companyRequest(`${company(companyId)}/cancel`, { method: "POST" }),
};
