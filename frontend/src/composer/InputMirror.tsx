// The text behind the composer's transparent text area: the same text, with each skill mention
// drawn as a chip. A chip holds its mention's own text, unseen, so it is exactly as wide as the
// text area's text and everything after it (the caret too) stays where the text area puts it.
// A zero-width space at its end keeps an empty last line's height.
import { forwardRef, memo } from "react";
import { skillLabel, skillList } from "../chat/skills";
import { SkillIcon } from "../controls/icons";
import { useSignal } from "../lib/signal";

export type MirrorPiece = { kind: "text"; text: string } | { kind: "skill"; value: string };

const kSkillMention = /@\[skill:([^\]]+)\]/g;

// The input cut at each skill mention.
export function mirrorPieces(text: string): MirrorPiece[] {
  const pieces: MirrorPiece[] = [];
  let last = 0;
  for (const match of text.matchAll(kSkillMention)) {
    if (match.index > last) pieces.push({ kind: "text", text: text.slice(last, match.index) });
    pieces.push({ kind: "skill", value: match[1]! });
    last = match.index + match[0].length;
  }
  if (last < text.length) pieces.push({ kind: "text", text: text.slice(last) });
  return pieces;
}

export const InputMirror = memo(
  forwardRef<HTMLDivElement, { text: string }>(function InputMirror({ text }, ref) {
    useSignal(skillList);
    return (
      <div ref={ref} className="q-composer-mirror" aria-hidden="true">
        {mirrorPieces(text).map((piece, index) =>
          piece.kind === "text" ? (
            <span key={index}>{piece.text}</span>
          ) : (
            <span key={index} className="q-composer-chip">
              {`@[skill:${piece.value}]`}
              <span className="q-composer-chip-face">
                <SkillIcon size={11} />
                <span className="q-ellipsis q-composer-chip-label">{skillLabel(piece.value)}</span>
              </span>
            </span>
          ),
        )}
        {"\u200b"}
      </div>
    );
  }),
);
