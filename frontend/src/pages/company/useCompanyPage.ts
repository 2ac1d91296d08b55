// The company page's data: the list, the selected company and its detail, kept current by the
// company's event stream and an 8 s poll while the document is visible. Normal detail loads show
// the loading flag and their failure; quiet ones (after actions, events and the poll) keep the
// shown detail and fail silently.
import { useCallback, useEffect, useRef, useState } from "react";
import { companyApi } from "../../company/companyApi";
import { readCompanies, readCompany, type Company } from "../../company/companyRecords";
import { chooseCompany, kDetailFailedText } from "../../company/useCompanyPanel";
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
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [detail, setDetail] = useState<Company | null>(null);
  const [loading, setLoading] = useState(false);
  // The selection as the latest answer must see it, and whether the page is still mounted.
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

  const select = useCallback(
    (id: string) => {
      selected.current = id;
      setSelectedId(id);
      void loadDetail(id, false);
    },
    [loadDetail],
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

  const reloadQuietly = useCallback(() => {
    if (selected.current !== null) void loadDetail(selected.current, true);
  }, [loadDetail]);

  const reload = useCallback(() => {
    if (selected.current !== null) void loadDetail(selected.current, false);
  }, [loadDetail]);

  useEffect(() => {
    mounted.current = true;
    void loadList();
    const poll = setInterval(() => {
      if (document.visibilityState === "visible") reloadQuietly();
    }, kCompanyPagePollMs);
    return () => {
      mounted.current = false;
      clearInterval(poll);
    };
  }, [loadList, reloadQuietly]);

  // One stream, for the selected company.
  useEffect(() => {
    if (selectedId === null) return;
    return openCompanyStream(selectedId, reloadQuietly);
  }, [selectedId, reloadQuietly]);

  return { companies, selectedId, detail, loading, loadList, select, reload, reloadQuietly };
}
