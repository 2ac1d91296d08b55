// A result document (".canvas.json") shown as a dashboard: header, metric tiles and sections.
import { GridIcon } from "../controls/icons";
import { BarChart } from "./BarChart";
import { IssueList } from "./IssueList";
import { LineChart } from "./LineChart";
import { MarkdownSection } from "./MarkdownSection";
import { PieChart } from "./PieChart";
import type { Metric, ResultDocument, Section } from "./resultDocument";
import { ResultTable } from "./ResultTable";
import { Timeline } from "./Timeline";
import { useResultDocument } from "./useResultDocument";
import "./resultView.css";

const kToneColors: Readonly<Record<Metric["tone"], string>> = {
  success: "var(--color-success)",
  warning: "var(--color-warning)",
  danger: "var(--color-error)",
  default: "var(--color-text)",
};

function SectionBody({ section }: { section: Section }) {
  switch (section.type) {
    case "pie":
      return <PieChart data={section.data} />;
    case "bar":
      return <BarChart data={section.data} />;
    case "line":
      return <LineChart categories={section.categories} series={section.series} />;
    case "table":
      return <ResultTable columns={section.columns} rows={section.rows} />;
    case "issues":
      return <IssueList items={section.items} />;
    case "timeline":
      return <Timeline events={section.events} />;
    case "markdown":
      return <MarkdownSection content={section.content} />;
  }
}

function MetricTiles({ metrics }: { metrics: readonly Metric[] }) {
  return (
    <div className="q-result-metrics">
      {metrics.map((metric, i) => (
        <div key={i} className="q-result-metric">
          <span className="q-result-metric-label">{metric.label}</span>
          <span className="q-result-metric-value" style={{ color: kToneColors[metric.tone] }}>
            {metric.value}
          </span>
          {metric.note !== undefined && <span className="q-result-metric-note">{metric.note}</span>}
        </div>
      ))}
    </div>
  );
}

function DocumentView({ document, filePath }: { document: ResultDocument; filePath: string }) {
  return (
    <>
      <header className="q-result-header">
        <div className="q-result-heading">
          <GridIcon size={18} className="q-result-icon" />
          <h1 className="q-ellipsis q-result-title">{document.title}</h1>
          <span className="q-ellipsis q-result-path" title={filePath}>
            {filePath}
          </span>
        </div>
        {document.summary !== undefined && <p className="q-result-summary">{document.summary}</p>}
      </header>
      {document.metrics.length > 0 && <MetricTiles metrics={document.metrics} />}
      {document.sections.map((section, i) => (
        <section key={i} className="q-result-section" data-section={section.type}>
          {section.title !== undefined && <h2 className="q-result-section-title">{section.title}</h2>}
          <SectionBody section={section} />
        </section>
      ))}
    </>
  );
}

export function ResultView({ filePath }: { filePath: string }) {
  const { load, reload } = useResultDocument(filePath);
  return (
    <div className="q-result" data-state={load.state}>
      {load.state === "loading" && <div className="q-result-status">结果视图加载中…</div>}
      {load.state === "failed" && (
        <div className="q-result-status">
          <p>结果视图加载失败：{load.error}</p>
          <button type="button" className="q-outline-button is-solid q-result-button" onClick={reload}>
            重试
          </button>
        </div>
      )}
      {load.state === "shown" && <DocumentView document={load.document} filePath={filePath} />}
    </div>
  );
}
