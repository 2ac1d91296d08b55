// The chat page's side panel in company mode: the user's current company with its budget, team
// and ledger, a choice among several companies, hiring and removing employees, and the way to
// the full company page. It keeps itself current by polling.
import { useState } from "react";
import { useNavigate } from "react-router";
import { TopNotice } from "../controls/NoticePill";
import { useNotice } from "../controls/useNotice";
import { SelectMenu } from "../controls/SelectMenu";
import { companyStatusLabel } from "./companyRecords";
import { CompanyOverview } from "./CompanyOverview";
import { HireDialog } from "./HireDialog";
import { Ledger } from "./Ledger";
import { TeamList } from "./TeamList";
import { useCompanyPanel } from "./useCompanyPanel";
import "./company.css";

export const kCompanyNoticeMs = 2600;
export const kLedgerEntries = 5;
export const kLoadingText = "加载中…";

function NoCompany() {
  return (
    <div className="q-company-none">
      <p className="q-company-none-title">还没有公司</p>
      <p className="q-company-none-line">
        在下方输入框说一句话（产品 + 预算 + 时间 + 目标）， 大 boss 自动组建团队并全流程开工
      </p>
    </div>
  );
}

// The panel's content; the chat page places it in its side panel.
export function CompanyPanel() {
  const navigate = useNavigate();
  const [notice, notify] = useNotice(kCompanyNoticeMs);
  const { companies, selectedId, detail, loading, select, reloadQuietly, removeEmployee, hire } =
    useCompanyPanel(notify);
  const [hiring, setHiring] = useState(false);

  return (
    <>
      <header className="q-company-head">
        <div className="q-company-head-row">
          <span className="q-company-head-title">公司模式</span>
          <button
            type="button"
            className="q-text-button"
            title="打开完整公司管理页"
            onClick={() => void navigate("/company")}
          >
            公司管理
          </button>
        </div>
        <p className="q-subtitle">大 boss 自动分配流水预算与每日工作流，全流程自主开发</p>
      </header>
      <div className="q-company-body">
        {companies.length > 1 && (
          <SelectMenu
            className="q-company-choice"
            label="选择公司"
            value={selectedId ?? ""}
            options={companies.map((company) => ({
              value: company.id,
              label: `${company.name}（${companyStatusLabel(company.status)}）`,
            }))}
            onChange={select}
          />
        )}
        {detail === null ? (
          loading ? (
            <p className="q-company-loading">{kLoadingText}</p>
          ) : (
            <NoCompany />
          )
        ) : (
          <>
            <CompanyOverview company={detail} />
            <TeamList
              employees={detail.employees}
              emptyText="暂无员工，点「添加员工」招募"
              onHire={() => setHiring(true)}
              onRemove={(id) => void removeEmployee(id)}
            />
            <Ledger company={detail} count={kLedgerEntries} />
            {loading && <p className="q-company-loading">{kLoadingText}</p>}
          </>
        )}
      </div>
      <HireDialog
        open={hiring}
        companyId={detail?.id ?? null}
        companyName={detail?.name ?? null}
        notify={notify}
        onClose={() => setHiring(false)}
        hire={hire}
        onHired={reloadQuietly}
      />
      <TopNotice text={notice} className="q-company-notice" />
    </>
  );
}
