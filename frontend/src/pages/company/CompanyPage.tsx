// The company page (/company): the user's companies, the detail of the selected one (phases and
// tasks, team, budget ledger), founding a company from one sentence, hiring and removing
// employees, retrying a failed task and closing the company.
import { useState } from "react";
import { TopNotice } from "../../controls/NoticePill";
import { useNotice } from "../../controls/useNotice";
import { CompanyOverview, StatusBadge } from "../../company/CompanyOverview";
import { grouped, type Company } from "../../company/companyRecords";
import { HireDialog } from "../../company/HireDialog";
import { Ledger } from "../../company/Ledger";
import { TeamList } from "../../company/TeamList";
import { CreateDialog } from "./CreateDialog";
import { PhaseList } from "./PhaseList";
import { useCompanyPage } from "./useCompanyPage";
import "../../company/company.css";
import "./companyPage.css";

export const kCompanyPageNoticeMs = 3000;

function CompanyList({
  companies,
  selectedId,
  onSelect,
}: {
  companies: Company[];
  selectedId: string | null;
  onSelect: (id: string) => void;
}) {
  if (companies.length === 0) {
    return (
      <div className="q-company-none">
        <p className="q-company-none-title">还没有公司</p>
        <p className="q-company-none-line">说一句话，AI 大 boss 全流程开工</p>
      </div>
    );
  }
  return (
    <ul className="q-plain-list" aria-label="公司列表">
      {companies.map((company) => (
        <li key={company.id}>
          <button
            type="button"
            className="q-list-row"
            aria-current={company.id === selectedId || undefined}
            onClick={() => onSelect(company.id)}
          >
            <span className="q-list-row-head">
              <span className="q-list-row-name q-ellipsis">{company.name}</span>
              <StatusBadge status={company.status} />
            </span>
            <span className="q-clamp q-company-entry-goal">{company.goal}</span>
            <span className="q-company-entry-figures">
              <span>
                {grouped(company.usedBudget)} / {grouped(company.totalBudget)}
              </span>
              <span>{company.durationDays} 天</span>
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}

export function CompanyPage() {
  const [notice, notify] = useNotice(kCompanyPageNoticeMs);
  const page = useCompanyPage(notify);
  const { companies, selectedId, detail, loading, select, reload, reloadQuietly } = page;
  const [creating, setCreating] = useState(false);
  const [hiring, setHiring] = useState(false);

  return (
    <div className="q-page q-company-page" data-page="company">
      <aside className="q-side-column q-company-page-list" aria-label="公司">
        <button type="button" className="q-button-primary" onClick={() => setCreating(true)}>
          一句话开公司
        </button>
        <CompanyList companies={companies} selectedId={selectedId} onSelect={select} />
      </aside>
      <div className="q-company-page-body">
        <section className="q-company-page-detail" aria-label="公司详情">
          {detail === null ? (
            <p className="q-company-page-none">{loading ? "加载中…" : "选择一家公司查看运行详情"}</p>
          ) : (
            <>
              <CompanyOverview
                company={detail}
                actions={
                  <>
                    <button type="button" className="q-button-secondary q-company-action" onClick={reload}>
                      刷新
                    </button>
                    {detail.status === "active" && (
                      <button
                        type="button"
                        className="q-button-secondary q-company-action q-company-close"
                        onClick={() => void page.close()}
                      >
                        停业
                      </button>
                    )}
                  </>
                }
              />
              {loading && <p className="q-company-loading">加载中…</p>}
              <PhaseList
                key={detail.id}
                phases={detail.phases}
                onRetry={(taskId) => void page.retry(taskId)}
              />
            </>
          )}
        </section>
        {detail !== null && (
          <aside className="q-company-page-side" aria-label="团队与流水">
            <TeamList
              employees={detail.employees}
              emptyText="暂无员工"
              onHire={() => setHiring(true)}
              onRemove={(employeeId) => void page.removeEmployee(employeeId)}
            />
            <Ledger company={detail} withTime />
          </aside>
        )}
      </div>
      <CreateDialog
        open={creating}
        notify={notify}
        found={page.found}
        onClose={() => setCreating(false)}
        onCreated={page.created}
      />
      <HireDialog
        open={hiring}
        companyId={detail?.id ?? null}
        companyName={detail?.name ?? null}
        notify={notify}
        hire={page.hire}
        onClose={() => setHiring(false)}
        onHired={reloadQuietly}
      />
      <TopNotice text={notice} className="q-company-notice" />
    </div>
  );
}
