// The writing page's export: one HTML text without line breaks around the document as the
// editing area holds it, named after the title. The file stands alone: inline styles that name
// the page's custom properties carry the values those resolve to instead.
import { escapeHtml } from "../../chat/html";
import { safeFileName } from "../../lib/fileName";

export function exportedHtml(title: string, bodyHtml: string): string {
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title></head><body>${bodyHtml}</body></html>`;
}

export const exportFileName = (title: string) => `${safeFileName(title)}.html`;

// What resolvedStyle reads of a declaration block: a CSSStyleDeclaration, or a table in tests.
export interface StyleDeclarations {
  readonly length: number;
  item(index: number): string;
  getPropertyValue(name: string): string;
  getPropertyPriority(name: string): string;
}

// An inline style's text with each declaration that refers to a custom property (its value
// holds var(), or is empty as a longhand of a shorthand that did) given the computed value
// instead; declarations of custom properties themselves are left out.
export function resolvedStyle(declared: StyleDeclarations, computed: StyleDeclarations): string {
  const parts: string[] = [];
  for (let i = 0; i < declared.length; i++) {
    const name = declared.item(i);
    if (name.startsWith("--")) continue;
    const value = declared.getPropertyValue(name);
    const own = value === "" || value.includes("var(") ? computed.getPropertyValue(name) : value;
    if (own === "") continue;
    const priority = declared.getPropertyPriority(name) === "important" ? " !important" : "";
    parts.push(`${name}: ${own}${priority};`);
  }
  return parts.join(" ");
}

// The editing area's HTML, each inline style that names a custom property resolved against the
// page (see resolvedStyle).
export function selfContainedBody(editor: HTMLElement): string {
  const copy = editor.cloneNode(true) as HTMLElement;
  const live = editor.querySelectorAll<HTMLElement>("[style]");
  const copies = copy.querySelectorAll<HTMLElement>("[style]");
  live.forEach((element, index) => {
    if (element.getAttribute("style")?.includes("var(")) {
      copies[index]!.setAttribute("style", resolvedStyle(element.style, getComputedStyle(element)));
    }
  });
  return copy.innerHTML;
}
