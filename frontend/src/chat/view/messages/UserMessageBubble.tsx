// The user's own text, with chips for the skills, files and folders it mentions. A bubble taller
// than 100 pixels is cut with a fade until a click lets it scroll.
import { memo, useLayoutEffect, useRef, useState } from "react";
import { FileIcon, FolderIcon, SparkIcon } from "../../../controls/icons";
import { skillLabel } from "../../skills";
import { pathChipLabel, splitMentions } from "./mentions";

export const kBubbleMaxHeight = 100;

export const UserMessageBubble = memo(function UserMessageBubble({ content }: { content: string }) {
  const ref = useRef<HTMLDivElement>(null);
  const [overflowing, setOverflowing] = useState(false);
  const [expanded, setExpanded] = useState(false);
  useLayoutEffect(() => {
    const element = ref.current;
    if (element && element.scrollHeight > kBubbleMaxHeight) setOverflowing(true);
  }, []);
  return (
    <div
      ref={ref}
      className="q-user-bubble"
      data-overflowing={overflowing ? "true" : undefined}
      data-expanded={expanded ? "true" : undefined}
      onClick={() => overflowing && setExpanded(true)}
    >
      {splitMentions(content).map((piece, index) => {
        if (piece.kind === "text") return <span key={index}>{piece.text}</span>;
        const label = piece.kind === "skill" ? skillLabel(piece.value) : pathChipLabel(piece.value);
        const Icon = piece.kind === "skill" ? SparkIcon : piece.kind === "file" ? FileIcon : FolderIcon;
        return (
          <span
            key={index}
            className="q-mention"
            data-kind={piece.kind}
            title={piece.kind === "skill" ? label : piece.value}
          >
            <Icon size={12} />
            <span className="q-ellipsis q-mention-label">{label}</span>
          </span>
        );
      })}
    </div>
  );
});
