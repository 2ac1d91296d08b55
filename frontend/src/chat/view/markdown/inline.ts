// Markup for the text of one heading, paragraph or item. The text is escaped first, so whatever
// it holds shows as characters; only bold, italic, inline code, web links and skill mentions
// become elements. A link's address is set aside while the other rules run, so they never act
// inside an attribute.
import { escapeHtml, unescapeHtml } from "../../html";
import { skillChipHtml } from "../../skills";

const kLink = /\[([^\]]+)\]\(([^)]*)\)/g;
const kBold = /\*\*(.+?)\*\*/g;
const kItalic = /\*(.+?)\*/g;
const kCode = /`([^`]+)`/g;
const kSkill = /@\[skill:([^\]]+)\]/g;
// Marks an address set aside; the text's own copies of it are replaced first.
const kMark = "\u0001";

function isWebAddress(target: string): boolean {
  return target.startsWith("http://") || target.startsWith("https://");
}

export function renderInline(text: string): string {
  const targets: string[] = [];
  let html = escapeHtml(text.replaceAll(kMark, "\uFFFD"));
  html = html.replace(kLink, (_whole, label: string, target: string) => {
    if (!isWebAddress(target)) return label;
    targets.push(target);
    return `<a href="${kMark}${targets.length - 1}${kMark}" target="_blank" rel="noopener noreferrer">${label}</a>`;
  });
  html = html.replace(kBold, "<strong>$1</strong>");
  html = html.replace(kItalic, "<em>$1</em>");
  html = html.replace(kCode, "<code>$1</code>");
  // The id was escaped with the line; the chip escapes its label itself.
  html = html.replace(kSkill, (_whole, id: string) => skillChipHtml(unescapeHtml(id)));
  if (targets.length === 0) return html;
  return html.replace(/\u0001(\d+)\u0001/g, (_whole, index: string) => targets[Number(index)] ?? "");
}
