// The company the chat page's panel follows: the list, the selection and its detail, kept current
// by a refresh on mount, every 10 s while the document is visible and whenever the window gains
// focus. Refreshes and quiet loads fail silently; a chosen company's load shows its failure.
import { useCallback, useEffect, useRef, useState } from "react";
import { companyApi } from "./companyApi";
import { readCompanies, readCompany, type Company } from "./companyRecords";

export const kCompanyPollMs = 10_000;
export const kDetailFailedText = "加载公司详情失败";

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
}

export function useCompanyPanel(notify: (text: string) => void): CompanyPanelState {
  const [companies, setCompanies] = useState<Company[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [detail, setDetail] = useState<Company | null>(null);
  const [loading, setLoading] = useState(false);
  // The selection as the latest answer must see it, and whether the panel is still mounted.
  const selected = useRef<string | null>(null);
  const mounted = useRef(false);
  // The latest load with the loading flag; only it clears the flag.
  const flaggedLoad = useRef(0);

  const loadDetail = useCallback(
    async (id: string, quiet: boolean) => {
      const load = quiet ? 0 : ++flaggedLoad.current;
      if (!quiet) setLoading(true);
      try {
        const company = readCompany(await companyApi.getCompany(id));
        if (company === null) throw new Error(kDetailFailedText);
        // An answer for a company that is no longer selected is dropped.
        if (mounted.current && selected.current === id) setDetail(company);
      } catch {
        if (!quiet && mounted.current && selected.current === id) notify(kDetailFailedText);
      } finally {
        if (!quiet && mounted.current && load === flaggedLoad.current) setLoading(false);
      }
    },
    [notify],
  );

  const choose = useCallback((id: string | null) => {
    selected.current = id;
    setSelectedId(id);
    if (id === null) setDetail(null);
  }, []);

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
    mounted.current = true;
    void refresh();
    const poll = setInterval(() => {
      if (document.visibilityState === "visible") void refresh();
    }, kCompanyPollMs);
    const onFocus = () => void refresh();
    window.addEventListener("focus", onFocus);
    return () => {
      mounted.current = false;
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

  const reloadQuietly = useCallback(() => {
    if (selected.current !== null) void loadDetail(selected.current, true);
  }, [loadDetail]);

  return { companies, selectedId, detail, loading, select, reloadQuietly };
}
