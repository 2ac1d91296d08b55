// The selected company and its detail, as the company page and the chat page's company panel
// both follow them. A normal load shows the loading flag and its failure; a quiet one keeps the
// shown detail and fails silently. An answer for a company no longer selected is dropped, and
// only the latest flagged load clears the flag.
import { useCallback, useEffect, useRef, useState } from "react";
import { companyApi } from "./companyApi";
import { readCompany, type Company } from "./companyRecords";

export const kDetailFailedText = "加载公司详情失败";

export function useCompanyDetail(notify: (text: string) => void) {
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [detail, setDetail] = useState<Company | null>(null);
  const [loading, setLoading] = useState(false);
  // The selection as the latest answer must see it, and whether the view is still mounted.
  const selected = useRef<string | null>(null);
  const mounted = useRef(false);
  const flaggedLoad = useRef(0);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const loadDetail = useCallback(
    async (id: string, quiet: boolean) => {
      const load = quiet ? 0 : ++flaggedLoad.current;
      if (!quiet) setLoading(true);
      try {
        const company = readCompany(await companyApi.getCompany(id));
        if (company === null) throw new Error(kDetailFailedText);
        if (mounted.current && selected.current === id) setDetail(company);
      } catch {
        if (!quiet && mounted.current && selected.current === id) notify(kDetailFailedText);
      } finally {
        if (!quiet && mounted.current && load === flaggedLoad.current) setLoading(false);
      }
    },
    [notify],
  );

  // Selects `id` (none clears the detail) without loading it.
  const choose = useCallback((id: string | null) => {
    selected.current = id;
    setSelectedId(id);
    if (id === null) setDetail(null);
  }, []);

  const reloadQuietly = useCallback(() => {
    if (selected.current !== null) void loadDetail(selected.current, true);
  }, [loadDetail]);

  return { selectedId, detail, loading, selected, mounted, loadDetail, choose, reloadQuietly };
}
