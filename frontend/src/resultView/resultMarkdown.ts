// The simple Markdown of a result document: headings, list items, paragraphs, code and tables,
// read line by line, and the inline rules that turn escaped text into markup.
export type MarkdownBlock =
  | { kind: "heading"; level: 1 | 2 | 3; text: string }
  | { kind: "item"; text: string }
  | { kind: "paragraph"; text: string }
  | { kind: "code"; text: string }
  | { kind: "table"; header: string[]; rows: string[][] }
  | { kind: "emptyTable" };

const isTableLine = (line: string) => line.length > 1 && line.startsWith("|") && line.endsWith("|");
const tableCells = (line: string) =>
  line
    .split("|")
    .map((cell) => cell.trim())
    .filter((cell) => cell !== "");
const isSeparator = (cells: string[]) => cells.every((cell) => /^[-:\s]*$/.test(cell));

function lineBlock(line: string): MarkdownBlock {
  if (line.startsWith("### ")) return { kind: "heading", level: 3, text: line.slice(4) };
  if (line.startsWith("## ")) return { kind: "heading", level: 2, text: line.slice(3) };
  if (line.startsWith("# ")) return { kind: "heading", level: 1, text: line.slice(2) };
  const item = /^(?:[-*] |\d+\.\s+)/.exec(line);
  if (item) return { kind: "item", text: line.slice(item[0].length) };
  return { kind: "paragraph", text: line };
}

export function parseResultMarkdown(content: string): MarkdownBlock[] {
  const blocks: MarkdownBlock[] = [];
  let table: { header: string[]; rows: string[][] } | null = null;
  let code: string | null = null;
  const closeTable = () => {
    if (table === null) return;
    blocks.push(table.rows.length > 0 ? { kind: "table", ...table } : { kind: "emptyTable" });
    table = null;
  };
  for (const raw of content.split("\n")) {
    const line = raw.replace(/\s+$/, "");
    if (line.trim().startsWith("```")) {
      closeTable();
      if (code === null) code = "";
      else {
        blocks.push({ kind: "code", text: code });
        code = null;
      }
    } else if (code !== null) code += line + "\n";
    else if (line === "") closeTable();
    else if (isTableLine(line)) {
      const cells = tableCells(line);
      if (isSeparator(cells)) continue;
      if (table === null) table = { header: cells, rows: [] };
      else table.rows.push(cells);
    } else {
      closeTable();
      blocks.push(lineBlock(line));
    }
  }
  if (code !== null && code !== "") blocks.push({ kind: "code", text: code });
  closeTable();
  return blocks;
}

const kEntities: Readonly<Record<string, string>> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
};

// Markup for one line: escaped first, so nothing the file holds becomes markup of its own.
export function inlineMarkup(text: string): string {
  return text
    .replace(/[&<>"']/g, (c) => kEntities[c]!)
    .replace(/`([^`]+)`/g, "<code>$1</code>")
    .replace(/\*\*(.+?)\*\*/g, "<strong>$1</strong>")
    .replace(/\*([^*]+)\*/g, "<em>$1</em>")
    .replace(/\[([^\]]+)\]\(([^)\s]+)\)/g, (whole, label: string, address: string) =>
      /^https?:\/\//i.test(address)
        ? `<a href="${address}" target="_blank" rel="noopener noreferrer">${label}</a>`
        : whole,
    );
}
