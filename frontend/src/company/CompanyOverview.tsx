// The head of a company's detail: name and status badge, goal and conditions, the budget use
// with its bar, and the four figures; the company page puts its actions beside the name.
import type { ReactNode } from "react";
import { Badge } from "../controls/Badge";
import {
  budgetPercent,
  companyStatusLabel,
  companyStatusTone,
  grouped,
  taskCount,
  type Company,
} from "./companyRecords";

// The status as a badge; an unknown status shows as it is, without colour.
export function StatusBadge({ status }: { status: string }) {
  return <Badge tone={companyStatusTone(status)}>{companyStatusLabel(status)}</Badge>;
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="q-company-figure">
      <span className="q-company-figure-label">{label}</span>
      <span className="q-ellipsis q-company-figure-value">{value}</span>
    </div>
  );
}

export function CompanyOverview({ company, actions }: { company: Company; actions?: ReactNode }) {
  const percent = budgetPercent(company);
  return (
    <section className="q-company-overview">
      <div className="q-inline-row">
        <h3 className="q-ellipsis q-company-name">{company.name}</h3>
        <StatusBadge status={company.status} />
        {actions}
      </div>
      <p className="q-company-goal">{company.goal}</p>
      {company.conditions !== null && (
        <p className="q-company-conditions">
          <span>目标条件：</span>
          {company.conditions}
        </p>
      )}
      <div className="q-company-budget">
        <div className="q-company-budget-line">
          <span>流水预算消耗</span>
          <span>
            {grouped(company.usedBudget)} / {grouped(company.totalBudget)} ({percent}%)
          </span>
        </div>
        <div
          className="q-company-bar"
          role="progressbar"
          aria-label="流水预算消耗"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
        >
          <div className="q-company-bar-fill" style={{ width: `${percent}%` }} />
        </div>
      </div>
      <div className="q-company-figures">
        <Figure label="预算" value={grouped(company.totalBudget)} />
        <Figure label="期限" value={`${company.durationDays} 天`} />
        <Figure label="员工" value={`${company.employees.length} 人`} />
        <Figure label="任务" value={`${taskCount(company)} 项`} />
      </div>
    </section>
  );
}
