// The company the chat page's panel follows: the list, the selection and its detail, kept current
// by a refresh on mount, every 10 s while the document is visible and whenever the window gains
// focus. Refreshes and quiet loads fail silently; a chosen company's load shows its failure.
// Hiring and removing act on the company shown, which after a failed choice is not the one chosen.
import { useCallback, useEffect, useState } from "react";
import { companyApi, failureNotice } from "./companyApi";
import { readCompanies, type Company, type NewEmployee } from "./companyRecords";
import { useCompanyDetail } from "./useCompanyDetail";

export { kDetailFailedText } from "./useCompanyDetail";
export const kCompanyPollMs = 10_000;
export const kRemovedText = "员工已离职";

// The company a refresh selects: the selected one while it is listed, else the first active
// one, else the first, else none.
export function chooseCompany(companies: Company[], selectedId: string | null): string | null {
  if (selectedId !== null && companies.some((c) => c.id === selectedId)) return selectedId;
  return (companies.find((c) => c.status === "active") ?? companies[0])?.id ?? null;
}

export interface CompanyPanelState {
  companies: Company[];
  selectedId: string | null;
  detail: Company | null;
  loading: boolean;
  // Selects a company and loads its detail with the loading flag.
  select: (id: string) => void;
  // Loads the selected company's detail again without the loading flag or a failure notice.
  reloadQuietly: () => void;
  // Removes an employee of the company shown and tells how it went.
  removeEmployee: (employeeId: string) => Promise<void>;
  // Hires for a company; rejects with the server's refusal.
  hire: (companyId: string, employee: NewEmployee) => Promise<unknown>;
}

export function useCompanyPanel(notify: (text: string) => void): CompanyPanelState {
  const [companies, setCompanies] = useState<Company[]>([]);
  const { selectedId, detail, loading, selected, mounted, loadDetail, choose, reloadQuietly } =
    useCompanyDetail(notify);

  const refresh = useCallback(async () => {
    let listed: Company[] | null;
    try {
      listed = readCompanies(await companyApi.listCompanies());
    } catch {
      return;
    }
    if (listed === null || !mounted.current) return;
    setCompanies(listed);
    const chosen = chooseCompany(listed, selected.current);
    choose(chosen);
    if (chosen !== null) void loadDetail(chosen, true);
  }, [choose, loadDetail]);

  useEffect(() => {
    void refresh();
    const poll = setInterval(() => {
      if (document.visibilityState === "visible") void refresh();
    }, kCompanyPollMs);
    const onFocus = () => void refresh();
    window.addEventListener("focus", onFocus);
    return () => {
      clearInterval(poll);
      window.removeEventListener("focus", onFocus);
    };
  }, [refresh]);

  const select = useCallback(
    (id: string) => {
      choose(id);
      void loadDetail(id, false);
    },
    [choose, loadDetail],
  );

  const removeEmployee = async (employeeId: string) => {
    if (detail === null) return;
    try {
      await companyApi.removeCompanyEmployee(detail.id, employeeId);
      notify(kRemovedText);
      reloadQuietly();
    } catch (error) {
      notify(failureNotice(error, "移除失败"));
    }
  };

  const hire = (companyId: string, employee: NewEmployee) =>
    companyApi.addCompanyEmployee(companyId, employee);

  return { companies, selectedId, detail, loading, select, reloadQuietly, removeEmployee, hire };
}
