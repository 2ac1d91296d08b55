// The model's reasoning, folded under "深度思考": open while it streams, closed once it is done.
import { memo, useEffect, useState } from "react";
import { CheckIcon, ChevronRightIcon, SpinnerIcon } from "../../../controls/icons";
import { MarkdownView } from "../markdown/MarkdownView";

export const ReasoningBlock = memo(function ReasoningBlock({
  content,
  streaming,
}: {
  content: string;
  streaming: boolean;
}) {
  const [open, setOpen] = useState(streaming);
  useEffect(() => {
    if (!streaming) setOpen(false);
  }, [streaming]);
  return (
    <div className="q-reasoning" data-open={open ? "true" : undefined}>
      <button type="button" className="q-reasoning-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        {streaming ? <SpinnerIcon size={12} /> : <CheckIcon size={12} className="q-step-check" />}
        深度思考
        <ChevronRightIcon size={12} className="q-step-chevron" />
      </button>
      {open && (
        <div className="q-reasoning-body">
          <MarkdownView content={content} />
        </div>
      )}
    </div>
  );
});
