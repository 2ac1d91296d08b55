// The company page's data: the list, the selected company and its detail, kept current by the
// company's event stream and an 8 s poll while the document is visible. Normal detail loads show
// the loading flag and their failure; quiet ones (after actions, events and the poll) keep the
// shown detail and fail silently. Closing the company, retrying a task and removing an employee
// act on the company shown and tell how it went.
import { useCallback, useEffect, useState } from "react";
import { companyApi, failureNotice } from "../../company/companyApi";
import { readCompanies, type Company, type NewEmployee } from "../../company/companyRecords";
import { useCompanyDetail } from "../../company/useCompanyDetail";
import { chooseCompany } from "../../company/useCompanyPanel";
import { eventStreamUrl, pathSegment } from "../../session/accountClient";

export const kCompanyPagePollMs = 8000;
export const kListFailedText = "加载公司列表失败";

// The stream events that make the page reload the detail; their data is not read.
export const kCompanyEvents = [
  "task_started",
  "task_completed",
  "task_failed",
  "task_skipped",
  "company_completed",
  "company_cancelled",
] as const;

export interface CompanyPageState {
  companies: Company[];
  selectedId: string | null;
  detail: Company | null;
  loading: boolean;
  loadList: () => Promise<void>;
  select: (id: string) => void;
  reload: () => void;
  reloadQuietly: () => void;
  close: () => Promise<void>;
  retry: (taskId: string) => Promise<void>;
  removeEmployee: (employeeId: string) => Promise<void>;
  // Founds a company and answers the server's reply; rejects with its refusal.
  found: (goal: string, budget: number, days: number) => Promise<unknown>;
  // Lists the companies again and selects a new one.
  created: (id: string | null) => void;
  // Hires for a company; rejects with the server's refusal.
  hire: (companyId: string, employee: NewEmployee) => Promise<unknown>;
}

// Opens the company's event stream; every event of `kCompanyEvents` calls `onEvent`. A stream
// that cannot be opened is left alone: the poll still updates the view. The browser reconnects a
// stream that drops by itself.
function openCompanyStream(id: string, onEvent: () => void): () => void {
  let source: EventSource;
  try {
    source = new EventSource(eventStreamUrl(`/api/company/${pathSegment(id)}/sse`));
  } catch {
    return () => {};
  }
  for (const name of kCompanyEvents) source.addEventListener(name, onEvent);
  return () => source.close();
}

export function useCompanyPage(notify: (text: string) => void): CompanyPageState {
  const [companies, setCompanies] = useState<Company[]>([]);
  const { selectedId, detail, loading, selected, mounted, loadDetail, choose, reloadQuietly } =
    useCompanyDetail(notify);

  const select = useCallback(
    (id: string) => {
      choose(id);
      void loadDetail(id, false);
    },
    [choose, loadDetail],
  );

  const loadList = useCallback(async () => {
    try {
      const listed = readCompanies(await companyApi.listCompanies());
      if (listed === null) throw new Error(kListFailedText);
      if (!mounted.current) return;
      setCompanies(listed);
      if (selected.current === null) {
        const first = chooseCompany(listed, null);
        if (first !== null) select(first);
      }
    } catch {
      if (mounted.current) notify(kListFailedText);
    }
  }, [notify, select]);

  const reload = useCallback(() => {
    if (selected.current !== null) void loadDetail(selected.current, false);
  }, [loadDetail]);

  useEffect(() => {
    void loadList();
    const poll = setInterval(() => {
      if (document.visibilityState === "visible") reloadQuietly();
    }, kCompanyPagePollMs);
    return () => clearInterval(poll);
  }, [loadList, reloadQuietly]);

  // One stream, for the selected company.
  useEffect(() => {
    if (selectedId === null) return;
    return openCompanyStream(selectedId, reloadQuietly);
  }, [selectedId, reloadQuietly]);

  const act = async (action: (id: string) => Promise<unknown>, done: string, failed: string) => {
    if (detail === null) return;
    try {
      await action(detail.id);
      notify(done);
      reloadQuietly();
    } catch (error) {
      notify(failureNotice(error, failed));
    }
  };

  const close = async () => {
    if (detail === null) return;
    try {
      await companyApi.cancelCompany(detail.id);
    } catch {
      return;
    }
    notify("公司已停业");
    void loadList();
    reloadQuietly();
  };

  const retry = (taskId: string) =>
    act((id) => companyApi.retryCompanyTask(id, taskId), "任务已重新排队", "重试失败");
  const removeEmployee = (employeeId: string) =>
    act((id) => companyApi.removeCompanyEmployee(id, employeeId), "员工已离职", "移除失败");
  const found = (goal: string, budget: number, days: number) =>
    companyApi.startCompanyAutopilot(goal, budget, days);
  const hire = (companyId: string, employee: NewEmployee) =>
    companyApi.addCompanyEmployee(companyId, employee);

  const created = (id: string | null) => {
    void loadList();
    if (id !== null) select(id);
  };

  return {
    companies,
    selectedId,
    detail,
    loading,
    loadList,
    select,
    reload,
    reloadQuietly,
    close,
    retry,
    removeEmployee,
    found,
    created,
    hire,
  };
}
