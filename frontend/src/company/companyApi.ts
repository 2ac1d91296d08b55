// The company service on the account server: seven calls under /api/company, each answering the
// server's JSON as it is, through the page's one account-server client (a plain-JSON service: no
// envelope, no token refresh and no retry).
import { pathSegment, serviceRequest } from "../session/accountClient";
import type { NewEmployee } from "./companyRecords";

export { failureNotice, kBadIdText } from "../session/accountClient";

// One request of the company service; fails with the server's `error` text or the status.
export const companyRequest = serviceRequest;

const company = (id: string) => `/api/company/${pathSegment(id)}`;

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
    companyRequest(`${company(companyId)}/employees/${pathSegment(employeeId)}`, { method: "DELETE" }),
  retryCompanyTask: async (companyId: string, taskId: string) =>
    companyRequest(`${company(companyId)}/tasks/${pathSegment(taskId)}/retry`, { method: "POST" }),
  cancelCompany: async (companyId: string) =>
    companyRequest(`${company(companyId)}/cancel`, { method: "POST" }),
};
