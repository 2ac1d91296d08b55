// Escaping of text for markup, and its inverse for a text that was escaped once.

const kEscapes: Readonly<Record<string, string>> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
};

// The four characters &, <, > and " as character references.
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"]/g, (c) => kEscapes[c]!);
}

const kUnescapes: Readonly<Record<string, string>> = {
  "&amp;": "&",
  "&lt;": "<",
  "&gt;": ">",
  "&quot;": '"',
};

// Undoes one escapeHtml: "&amp;amp;" becomes "&amp;".
export function unescapeHtml(text: string): string {
  return text.replace(/&(?:amp|lt|gt|quot);/g, (r) => kUnescapes[r]!);
}
