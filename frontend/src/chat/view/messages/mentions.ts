// The mentions in a user's text: @[skill:…], @[file:…] and @[folder:…], between plain pieces.
export type MentionKind = "skill" | "file" | "folder";

export type TextPiece = { kind: "text"; text: string } | { kind: MentionKind; value: string };

const kMention = /@\[(skill|file|folder):([^\]]*)\]/g;

export function splitMentions(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  let at = 0;
  for (const match of text.matchAll(kMention)) {
    if (match.index > at) pieces.push({ kind: "text", text: text.slice(at, match.index) });
    pieces.push({ kind: match[1] as MentionKind, value: match[2]! });
    at = match.index + match[0].length;
  }
  if (at < text.length) pieces.push({ kind: "text", text: text.slice(at) });
  return pieces;
}

// The name a file or folder chip shows: the last non-empty piece of the path ("\" read as "/").
export function pathChipLabel(value: string): string {
  return (
    value
      .replace(/\\/g, "/")
      .split("/")
      .filter((piece) => piece !== "")
      .pop() ?? value
  );
}
