// A company's budget ledger: "预算流水" with the remaining budget and the newest entries, newest
// first, each with its spending and the balance after it; the company page shows every entry
// with its time.
import { grouped, logTime, newestLogs, remainingBudget, type Company } from "./companyRecords";

export interface LedgerProps {
  company: Company;
  // How many of the newest entries to show; all when not given.
  count?: number;
  withTime?: boolean;
}

export function Ledger({ company, count, withTime = false }: LedgerProps) {
  const entries = newestLogs(company, count ?? company.logs.length);
  return (
    <section className="q-company-section">
      <div className="q-section-head q-company-section-head">
        <h4>预算流水</h4>
        <span className="q-company-balance">余额 {grouped(remainingBudget(company))}</span>
      </div>
      {entries.length > 0 ? (
        <ul className="q-plain-list q-company-list" aria-label="预算流水">
          {entries.map((entry, index) => (
            <li key={index} className="q-company-log">
              <span className="q-company-dot" data-state={entry.kind === "task" ? "task" : "other"} />
              <span className="q-ellipsis q-company-log-text">{entry.description}</span>
              {withTime && <span className="q-company-log-time">{logTime(entry.createdAt)}</span>}
              {entry.amount > 0 && <span className="q-company-log-amount">-{grouped(entry.amount)}</span>}
              <span className="q-company-log-balance">余 {grouped(entry.balanceAfter)}</span>
            </li>
          ))}
        </ul>
      ) : (
        <p className="q-company-empty">暂无流水</p>
      )}
    </section>
  );
}
