// A result document (a ".canvas.json" file) read into typed records. Every field is optional:
// missing lists are empty, unknown sections are dropped, and only the text itself can fail.
import { isObject } from "../lib/json";

export type Tone = "success" | "warning" | "danger" | "default";

export interface Metric {
  label: string;
  value: string;
  note?: string;
  tone: Tone;
}

// A chart item's number for drawing and its value as the document wrote it.
export interface ChartItem {
  label: string;
  value: number;
  written: string;
}

export interface Series {
  name: string;
  values: number[];
}

export interface Issue {
  priority?: string;
  title: string;
  file?: string;
  evidence?: string;
  impact?: string;
  fix?: string;
}

export interface TimelineEvent {
  time: string;
  label: string;
}

export type Section = { title?: string } & (
  | { type: "pie" | "bar"; data: ChartItem[] }
  | { type: "line"; categories: string[]; series: Series[] }
  | { type: "table"; columns: string[]; rows: string[][] }
  | { type: "issues"; items: Issue[] }
  | { type: "timeline"; events: TimelineEvent[] }
  | { type: "markdown"; content: string }
);

export interface ResultDocument {
  title: string;
  summary?: string;
  metrics: Metric[];
  sections: Section[];
}

export type ReadResult = { ok: true; document: ResultDocument } | { ok: false; error: string };

const kDefaultTitle = "结果视图";
const kTones: readonly Tone[] = ["success", "warning", "danger", "default"];

// A value shown as written: texts as they are, numbers and booleans in their JSON form.
function cellText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  if (value === null || value === undefined) return "";
  return JSON.stringify(value);
}

const optionalText = (value: unknown): string | undefined =>
  typeof value === "string" || typeof value === "number" ? String(value) : undefined;

// A chart value that is not a finite number counts as 0.
const chartNumber = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;

const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const records = (value: unknown): Record<string, unknown>[] => list(value).filter(isObject);

function readMetric(raw: Record<string, unknown>): Metric {
  const tone = kTones.find((t) => t === raw.tone) ?? "default";
  const note = optionalText(raw.note);
  return {
    label: cellText(raw.label),
    value: cellText(raw.value),
    tone,
    ...(note === undefined ? {} : { note }),
  };
}

const readChartItem = (raw: Record<string, unknown>): ChartItem => ({
  label: cellText(raw.label),
  value: chartNumber(raw.value),
  written: cellText(raw.value),
});

function readIssue(raw: Record<string, unknown>): Issue {
  const issue: Issue = { title: cellText(raw.title) };
  for (const key of ["priority", "file", "evidence", "impact", "fix"] as const) {
    const text = optionalText(raw[key]);
    if (text !== undefined) issue[key] = text;
  }
  return issue;
}

type SectionBody = Section extends infer S ? (S extends unknown ? Omit<S, "title"> : never) : never;

function readSectionBody(raw: Record<string, unknown>): SectionBody | null {
  switch (raw.type) {
    case "chart":
      if (raw.chart === "pie" || raw.chart === "bar")
        return { type: raw.chart, data: records(raw.data).map(readChartItem) };
      if (raw.chart === "line")
        return {
          type: "line",
          categories: list(raw.categories).map(cellText),
          series: records(raw.series).map((s) => ({
            name: cellText(s.name),
            values: list(s.values).map(chartNumber),
          })),
        };
      return null;
    case "table":
      return {
        type: "table",
        columns: list(raw.columns).map(cellText),
        rows: list(raw.rows).map((row) => list(row).map(cellText)),
      };
    case "issues":
      return { type: "issues", items: records(raw.items).map(readIssue) };
    case "timeline":
      return {
        type: "timeline",
        events: records(raw.events).map((e) => ({ time: cellText(e.time), label: cellText(e.label) })),
      };
    case "markdown":
      return { type: "markdown", content: typeof raw.content === "string" ? raw.content : "" };
    default:
      return null;
  }
}

function readSection(raw: Record<string, unknown>): Section | null {
  const body = readSectionBody(raw);
  if (body === null) return null;
  const title = optionalText(raw.title);
  return (title === undefined ? body : { title, ...body }) as Section;
}

// The document of a parsed JSON object.
export function resultDocumentOf(raw: Record<string, unknown>): ResultDocument {
  const title = optionalText(raw.title);
  const summary = optionalText(raw.summary);
  return {
    title: title === undefined || title === "" ? kDefaultTitle : title,
    ...(summary === undefined ? {} : { summary }),
    metrics: records(raw.metrics).map(readMetric),
    sections: records(raw.sections).flatMap((s) => readSection(s) ?? []),
  };
}

// A file's text read into a document, or the reason it cannot be.
export function readResultDocument(text: string): ReadResult {
  if (text.trim() === "") return { ok: false, error: "文件内容为空" };
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    // The parser's own message is English and differs between engines.
    return { ok: false, error: "文件不是有效的 JSON" };
  }
  if (!isObject(raw)) return { ok: false, error: "文件内容不是 JSON 对象" };
  return { ok: true, document: resultDocumentOf(raw) };
}
