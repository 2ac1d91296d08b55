// How the artifact viewer shows a file, decided by its name alone.
export type ArtifactKind = "canvas" | "image" | "markdown" | "html" | "text" | "unknown";

const kImageExtensions = ["png", "jpg", "jpeg", "gif", "webp", "svg", "bmp", "ico"];
const kTextExtensions = [
  "txt",
  "log",
  "csv",
  "json",
  "yaml",
  "yml",
  "toml",
  "xml",
  "py",
  "ts",
  "js",
  "jsx",
  "tsx",
  "rs",
  "go",
  "java",
  "c",
  "cpp",
  "h",
  "sh",
  "bat",
  "ps1",
  "css",
  "scss",
  "sql",
  "ini",
  "conf",
  "properties",
  "env",
];

const endsWithExtension = (path: string, extensions: string[]) =>
  extensions.some((extension) => path.endsWith("." + extension));

// The first rule that matches the lower-cased path.
export function artifactKind(path: string): ArtifactKind {
  const lower = path.toLowerCase();
  if (lower.endsWith(".canvas.json")) return "canvas";
  if (endsWithExtension(lower, kImageExtensions)) return "image";
  if (lower.endsWith(".md")) return "markdown";
  if (lower.endsWith(".html") || lower.endsWith(".htm")) return "html";
  if (endsWithExtension(lower, kTextExtensions)) return "text";
  return "unknown";
}

// The path's last segment ("\" counts as "/"); the whole path when that segment is empty.
export function artifactFileName(path: string): string {
  const last = path.replace(/\\/g, "/").split("/").pop() ?? "";
  return last === "" ? path : last;
}

// What the viewer reads for a kind: the text, a data URL, or nothing (a result document reads
// its own file).
export function artifactContentSource(kind: ArtifactKind): "text" | "image" | null {
  if (kind === "text" || kind === "markdown" || kind === "html") return "text";
  return kind === "image" ? "image" : null;
}
