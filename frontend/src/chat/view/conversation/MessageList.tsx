// The scrolling conversation: only the rows near the viewport are in the page (a chat of
// thousands of messages opens at once), each row measured as it renders. A header row (the plan
// card) comes first; the footer (the live reply and what follows it) sits below the rows and
// grows without touching them. While the view is at its bottom it stays there.
import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import type { DisplayMessage } from "../../messages";
import { ErrorBubble } from "../messages/ErrorBubble";
import { MessageItem } from "../messages/MessageItem";
import "../chatView.css";

// Rows drawn beyond the viewport on each side.
const kOverscan = 6;
// A row's height before it is measured.
const kEstimatedRow = 140;
// How close to the bottom still counts as being at it.
const kBottomSlack = 48;

export interface MessageListProps {
  messages: DisplayMessage[];
  onRegenerate: () => void;
  onDelete: (id: string) => void;
  header?: ReactNode;
  footer?: ReactNode;
  id?: string;
  className?: string;
}

export const MessageRow = memo(function MessageRow({
  message,
  onRegenerate,
  onDelete,
}: {
  message: DisplayMessage;
  onRegenerate: () => void;
  onDelete: (id: string) => void;
}) {
  if (message.role === "divider") {
    return (
      <div className="q-divider" role="separator">
        <span className="q-divider-line" />
        <span className="q-divider-text">{message.content}</span>
        <span className="q-divider-line" />
      </div>
    );
  }
  if (message.error) return <ErrorBubble content={message.content} onRetry={onRegenerate} />;
  return (
    <MessageItem
      id={message.id}
      role={message.role}
      content={message.content}
      reasoning={message.reasoning}
      toolCalls={message.toolCalls}
      segments={message.segments}
      images={message.images}
      streaming={false}
      onRegenerate={onRegenerate}
      onDelete={onDelete}
    />
  );
});

export const MessageList = memo(function MessageList({
  messages,
  onRegenerate,
  onDelete,
  header,
  footer,
  id,
  className,
}: MessageListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);
  const offset = header ? 1 : 0;
  const count = messages.length + offset;

  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scroller.current,
    estimateSize: () => kEstimatedRow,
    overscan: kOverscan,
    getItemKey: (index) => (index < offset ? "header" : (messages[index - offset]?.id ?? index)),
  });

  // Where the list last put itself; a scroll that stays there or below is not the user leaving.
  const placedAt = useRef(0);
  const toBottom = useCallback(() => {
    const element = scroller.current;
    if (!element) return;
    element.scrollTop = element.scrollHeight;
    placedAt.current = element.scrollTop;
  }, []);

  // Follows the content while at the bottom: rows measured, the footer growing, the view itself
  // made smaller (a card opening under it).
  useLayoutEffect(() => {
    const inner = content.current;
    const outer = scroller.current;
    if (!inner || !outer || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (atBottom.current) toBottom();
    });
    observer.observe(inner);
    observer.observe(outer);
    return () => observer.disconnect();
  }, [toBottom]);

  // A new message brings the view to the bottom; a removed one leaves it where it is.
  const shownCount = useRef(0);
  useLayoutEffect(() => {
    const grew = messages.length > shownCount.current;
    shownCount.current = messages.length;
    if (!grew) return;
    atBottom.current = true;
    toBottom();
  }, [messages.length, toBottom]);

  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const onScroll = () => {
      const left = element.scrollTop < placedAt.current - 1;
      atBottom.current =
        !left || element.scrollHeight - element.scrollTop - element.clientHeight <= kBottomSlack;
      placedAt.current = element.scrollTop;
    };
    element.addEventListener("scroll", onScroll, { passive: true });
    return () => element.removeEventListener("scroll", onScroll);
  }, []);

  const rows = virtualizer.getVirtualItems();
  return (
    <div ref={scroller} id={id} className={`q-message-list ${className ?? ""}`}>
      <div ref={content} className="q-message-list-content">
        <div className="q-message-rows" style={{ height: virtualizer.getTotalSize() }}>
          <div className="q-message-window" style={{ transform: `translateY(${rows[0]?.start ?? 0}px)` }}>
            {rows.map((row) => (
              <div
                key={row.key}
                data-index={row.index}
                ref={virtualizer.measureElement}
                className="q-message-row"
              >
                {row.index < offset ? (
                  header
                ) : (
                  <MessageRow
                    message={messages[row.index - offset]!}
                    onRegenerate={onRegenerate}
                    onDelete={onDelete}
                  />
                )}
              </div>
            ))}
          </div>
        </div>
        {footer}
      </div>
    </div>
  );
});
