// The reply that is streaming now, from the open chat's live segments. Only the last segment is
// active; the earlier ones are the same objects as before and do not render again.
import { memo } from "react";
import type { ChatStore } from "../../chatStore";
import type { MessageSegment } from "../../messages";
import { StreamingText } from "../markdown/MarkdownView";
import { noteRender } from "../renderProbe";
import { ReasoningBlock } from "../steps/ReasoningBlock";
import { ToolStepRow } from "../steps/ToolStepRow";

const LiveSegment = memo(function LiveSegment({
  segment,
  active,
}: {
  segment: MessageSegment;
  active: boolean;
}) {
  if (segment.kind === "reasoning") return <ReasoningBlock content={segment.text} streaming={active} />;
  if (segment.kind === "text") return <StreamingText text={segment.text} done={!active} />;
  const call = segment.toolCall;
  return (
    <ToolStepRow
      toolName={call.name}
      args={call.arguments}
      result={call.result}
      errorText={call.errorText}
      status={call.status}
    />
  );
});

export function LiveReply({ store }: { store: ChatStore }) {
  const streaming = store.use((s) => s.streaming);
  const segments = store.use((s) => s.streamSegments);
  noteRender("live");
  if (!streaming) return null;
  return (
    <div className="q-message q-message-assistant q-live-reply">
      {segments.length === 0 ? (
        <StreamingText text="" done={false} />
      ) : (
        segments.map((segment, index) => (
          <LiveSegment key={index} segment={segment} active={index === segments.length - 1} />
        ))
      )}
    </div>
  );
}
