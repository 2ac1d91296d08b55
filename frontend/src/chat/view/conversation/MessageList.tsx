// The scrolling conversation: only the rows near the viewport are in the page (a chat of
// thousands of messages opens at once), each row measured as it renders. A header row (the plan
// card) comes first; the live reply and the footer sit below the rows and grow without touching
// them. While the view is at its bottom it stays there; a reader who scrolled up stays where they
// are, whatever is measured or streamed meanwhile. While a question waits below the list,
// following stops where the turn's request still shows at the top.
import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import type { DisplayMessage } from "../../messages";
import { ErrorBubble } from "../messages/ErrorBubble";
import { MessageItem } from "../messages/MessageItem";
import { replyInLivePlace, rowsAddedAbove, type ListShown } from "./liveReplyRow";
import { estimateRowHeight } from "./rowEstimate";
import { useScrollBarDrag } from "./useScrollBarDrag";
import { wantsRowsAbove } from "../../chatPaging";
import "../chatView.css";

// Rows drawn beyond the viewport on each side.
const kOverscan = 6;
// The column's text width until the list has been laid out, the column's side padding, and the
// plan card's height.
const kDefaultTextWidth = 748;
const kColumnPadding = 32;
const kEstimatedHeader = 360;
// How close to the bottom still counts as being at it.
const kBottomSlack = 48;
// The room left above the user's request when the view stops at it.
const kRequestMargin = 8;
// The keys that scroll the list up.
const kUpKeys = new Set(["ArrowUp", "PageUp", "Home"]);

export interface MessageListProps {
  // The open chat, whose messages these are.
  chatId?: string | null;
  messages: DisplayMessage[];
  onRegenerate: () => void;
  onDelete: (id: string) => void;
  header?: ReactNode;
  // The reply streaming now, below the rows, and the id of the message it becomes when it ends
  // (the last row then).
  live?: ReactNode;
  liveId?: string;
  footer?: ReactNode;
  // A question waits on the turn (the permission card): keep the user's request in view.
  requestInView?: boolean;
  // Stored rows lie above the first message, and how to ask for them: called as the reader nears
  // the top (or while the rows do not fill the view); the rows come as messages put above.
  hasOlder?: boolean;
  onNearTop?: () => void;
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

// The list's rule for rows measured while the user drags the scroll bar: the view is not moved.
const keepScrollPosition = () => false;

// The row index of the last user message, or -1.
function lastUserIndex(messages: DisplayMessage[], offset: number): number {
  for (let i = messages.length - 1; i >= 0; i--) if (messages[i]!.role === "user") return i + offset;
  return -1;
}

export const MessageList = memo(function MessageList({
  chatId = null,
  messages,
  onRegenerate,
  onDelete,
  header,
  live,
  liveId = "",
  footer,
  requestInView = false,
  hasOlder = false,
  onNearTop,
  id,
  className,
}: MessageListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const liveBox = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);
  const offset = header ? 1 : 0;
  const count = messages.length + offset;

  // Each message's guess is made once (its record never changes while it is shown).
  const estimates = useRef(new WeakMap<DisplayMessage, number>());
  const estimateSize = (index: number) => {
    const message = messages[index - offset];
    if (!message) return kEstimatedHeader;
    let height = estimates.current.get(message);
    if (height === undefined) {
      const width = content.current ? content.current.clientWidth - kColumnPadding : kDefaultTextWidth;
      height = estimateRowHeight(message, width > 0 ? width : kDefaultTextWidth);
      estimates.current.set(message, height);
    }
    return height;
  };

  // The same function while the messages stay the same, so a scroll does not lay out every row
  // again.
  const getItemKey = useCallback(
    (index: number) => (index < offset ? "header" : (messages[index - offset]?.id ?? index)),
    [messages, offset],
  );
  // What the list showed at its last commit.
  const shown = useRef<ListShown>({ chatId: null, messages: [], liveId: "" });
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scroller.current,
    estimateSize,
    overscan: kOverscan,
    getItemKey,
    // Rows put above the shown ones keep the rows in view where they are (the view's range is
    // taken from there at once, not after a scroll); no other change anchors the list.
    anchorTo: rowsAddedAbove(shown.current, { chatId, messages, liveId }) ? "end" : "start",
  });
  // A finished reply takes the live reply's place as the last row (the live reply's own message,
  // in the same chat); its row starts at the live reply's height (still in the page while this
  // renders). From its estimate, the list would take the first measurement of a row whose top is
  // above the view as moving the view by the difference: right for rows placed by offset, but ours
  // stay in the flow and the line the reader sees has not moved. A known height that changes moves
  // the view only when the row lies wholly above it.
  const reply = replyInLivePlace(shown.current, { chatId, messages, liveId });
  if (reply && !virtualizer.itemSizeCache.has(reply.id)) {
    const liveHeight = liveBox.current?.offsetHeight ?? 0;
    if (liveHeight > 0) virtualizer.itemSizeCache.set(reply.id, liveHeight);
  }

  // While the user drags the scroll bar's thumb the rows keep the total height they had and the
  // list writes no scroll position: the browser takes a drag whose scroll range changed as begun
  // anew and loses the pointer's next move, and a write moves the thumb from under the pointer.
  // Rows measured meanwhile move only what is in view.
  const dragging = useScrollBarDrag(scroller);
  const heldHeight = useRef<number | null>(null);
  heldHeight.current = dragging ? (heldHeight.current ?? virtualizer.getTotalSize()) : null;
  virtualizer.shouldAdjustScrollPositionOnItemSizeChange = dragging ? keepScrollPosition : undefined;

  // The row of the user's last message while following keeps it in view, else -1.
  const heldRow = useRef(-1);
  heldRow.current = requestInView ? lastUserIndex(messages, offset) : -1;

  // Where following puts the view: its bottom, or, while the request is held in view and the turn
  // is taller than the view, the request's top.
  const followTarget = useCallback((element: HTMLDivElement) => {
    const bottom = element.scrollHeight - element.clientHeight;
    const row =
      heldRow.current >= 0
        ? element.querySelector<HTMLElement>(`.q-message-row[data-index="${heldRow.current}"]`)
        : null;
    if (!row) return bottom;
    const top = row.getBoundingClientRect().top - element.getBoundingClientRect().top + element.scrollTop;
    return Math.min(bottom, Math.max(0, Math.floor(top) - kRequestMargin));
  }, []);

  // Where the list last put itself at the bottom. Its scroll event comes a frame later, when the
  // content may have grown again: that event is the list's own and tells nothing of the reader.
  const placedAt = useRef(-1);
  const toBottom = useCallback(() => {
    const element = scroller.current;
    if (!element || heldHeight.current !== null) return;
    element.scrollTop = followTarget(element);
    placedAt.current = element.scrollTop;
  }, [followTarget]);

  // Asks for the rows above once the reader is near the top (or the rows leave room), never
  // while the scroll bar's thumb is held: rows put above would move it from under the pointer.
  const older = useRef({ hasOlder, onNearTop });
  older.current = { hasOlder, onNearTop };
  const askForOlder = useCallback(() => {
    const element = scroller.current;
    const { hasOlder: more, onNearTop: ask } = older.current;
    if (!element || !more || !ask || heldHeight.current !== null) return;
    if (wantsRowsAbove(element)) ask();
  }, []);

  // Follows the content while at the bottom: rows measured, the footer growing, the view itself
  // made smaller (a card opening under it).
  useLayoutEffect(() => {
    const inner = content.current;
    const outer = scroller.current;
    if (!inner || !outer || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (atBottom.current) toBottom();
      askForOlder();
    });
    observer.observe(inner);
    observer.observe(outer);
    return () => observer.disconnect();
  }, [toBottom, askForOlder]);

  // A drag let go near the bottom follows from there.
  const wasDragging = useRef(false);
  useLayoutEffect(() => {
    const element = scroller.current;
    const ended = wasDragging.current && !dragging;
    wasDragging.current = dragging;
    if (!ended || !element) return;
    atBottom.current = element.scrollHeight - element.scrollTop - element.clientHeight <= kBottomSlack;
    if (atBottom.current) toBottom();
    askForOlder();
  }, [dragging, toBottom, askForOlder]);

  // A question arriving or answered moves the view while it follows.
  useLayoutEffect(() => {
    if (atBottom.current) toBottom();
  }, [requestInView, toBottom]);

  // A chat opened, or the user's own new message, brings the view to the bottom; any other new
  // message (a finished reply) is followed only from the bottom. A removed one leaves it be.
  useLayoutEffect(() => {
    const now: ListShown = { chatId, messages, liveId };
    const before = shown.current.messages.length;
    const reply = replyInLivePlace(shown.current, now);
    // Rows put above (older rows read) leave the reader where they are: the list anchors them.
    const above = rowsAddedAbove(shown.current, now);
    shown.current = now;
    // Measured at once: the list's own observer would measure a row that had a size before it
    // first rendered as one of unknown height.
    const row = reply && virtualizer.elementsCache.get(reply.id);
    if (row)
      virtualizer.resizeItem(messages.length - 1 + offset, Math.round(row.getBoundingClientRect().height));
    if (messages.length <= before) return;
    if (!above && (before === 0 || messages.at(-1)?.role === "user")) atBottom.current = true;
    if (atBottom.current) toBottom();
  }, [chatId, liveId, messages, offset, toBottom, virtualizer]);

  // Rows that leave room above, or come while the reader is near the top, ask for more.
  useLayoutEffect(() => askForOlder(), [messages, hasOlder, askForOlder]);

  // Whether the view is at its bottom follows from where it is, whoever moved it: the user, or
  // the list keeping its rows in place as they are measured. Only its own move to the bottom is
  // left out, and a move up that stays near the bottom changes nothing. The user's wheel or key
  // going up leaves the bottom at once: the browser animates such a scroll, and the next piece of
  // a reply would otherwise undo it while it is still near the bottom.
  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    let lastTop = element.scrollTop;
    const onScroll = () => {
      const top = element.scrollTop;
      const movedUp = top < lastTop;
      lastTop = top;
      if (Math.abs(top - placedAt.current) < 1) return;
      placedAt.current = -1;
      const near = element.scrollHeight - top - element.clientHeight <= kBottomSlack;
      if (!near || !movedUp) atBottom.current = near;
      if (movedUp) askForOlder();
    };
    const leave = () => {
      if (element.scrollTop > 0) atBottom.current = false;
    };
    const onWheel = (event: WheelEvent) => {
      if (event.deltaY < 0) leave();
    };
    const onKey = (event: KeyboardEvent) => {
      if (kUpKeys.has(event.key)) leave();
    };
    element.addEventListener("scroll", onScroll, { passive: true });
    element.addEventListener("wheel", onWheel, { passive: true });
    element.addEventListener("keydown", onKey);
    return () => {
      element.removeEventListener("scroll", onScroll);
      element.removeEventListener("wheel", onWheel);
      element.removeEventListener("keydown", onKey);
    };
  }, [askForOlder]);

  const rows = virtualizer.getVirtualItems();
  const start = rows[0]?.start ?? 0;
  // The rows stay in the flow (padded down to their place, not moved by a transform), so a
  // selection begun beside a line starts at that line.
  return (
    <div ref={scroller} id={id} className={`q-message-list ${className ?? ""}`}>
      <div ref={content} className="q-message-list-content">
        <div
          className="q-message-rows"
          style={{ height: heldHeight.current ?? virtualizer.getTotalSize(), paddingTop: start }}
        >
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
        <div ref={liveBox}>{live}</div>
        {footer}
      </div>
    </div>
  );
});
