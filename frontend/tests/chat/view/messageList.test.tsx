// The conversation list asking for the rows above it, and leaving the reader where they are when
// those rows come.
import { act, render } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { DisplayMessage } from "../../../src/chat/messages";
import { MessageList } from "../../../src/chat/view/conversation/MessageList";

const message = (id: string, role: "user" | "assistant"): DisplayMessage => ({
  id,
  role,
  content: `text ${id}`,
  timestamp: "",
});
const messages = (from: number, to: number, lastRole: "user" | "assistant" = "assistant") =>
  Array.from({ length: to - from }, (_, i) =>
    message(String(from + i), i === to - from - 1 ? lastRole : "assistant"),
  );

// Every element is laid out as a view `client` px high over `content` px of rows.
function layOut(client: number, content: number) {
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(client);
  vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockReturnValue(content);
}

const list = (container: HTMLElement) => container.querySelector<HTMLElement>(".q-message-list")!;

function scrollTo(element: HTMLElement, top: number) {
  act(() => {
    element.scrollTop = top;
    element.dispatchEvent(new Event("scroll"));
  });
}

describe("the rows above the list", () => {
  let ask: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    ask = vi.fn();
  });

  const show = (shown: DisplayMessage[], hasOlder = true) => (
    <MessageList
      chatId="c"
      messages={shown}
      hasOlder={hasOlder}
      onNearTop={ask}
      onRegenerate={() => {}}
      onDelete={() => {}}
    />
  );

  it("are asked for once the reader scrolls up near the top, not at the bottom on opening", () => {
    layOut(500, 20_000);
    const { container } = render(show(messages(50, 100)));
    const view = list(container);
    expect(view.scrollTop).toBe(19_500);
    expect(ask).not.toHaveBeenCalled();
    scrollTo(view, 5_000);
    expect(ask).not.toHaveBeenCalled();
    scrollTo(view, 1_000);
    expect(ask).toHaveBeenCalledTimes(1);
  });

  it("are asked for at once while the rows leave room in the view", () => {
    layOut(800, 600);
    render(show(messages(50, 52)));
    expect(ask).toHaveBeenCalled();
  });

  it("are never asked for when the chat's first row is shown", () => {
    layOut(500, 20_000);
    const { container } = render(show(messages(0, 50), false));
    scrollTo(list(container), 0);
    expect(ask).not.toHaveBeenCalled();
  });

  it("leave a reader near the top where they are, even below a question of the user", () => {
    layOut(500, 20_000);
    const shown = messages(50, 100, "user");
    const { container, rerender } = render(show(shown));
    const view = list(container);
    scrollTo(view, 300);
    rerender(show([...messages(0, 50), ...shown], false));
    expect(view.scrollTop).not.toBe(19_500);
  });

  it("come below a reader at the bottom, who stays at the bottom", () => {
    layOut(500, 20_000);
    const shown = messages(50, 100, "user");
    const { container, rerender } = render(show(shown));
    const view = list(container);
    rerender(show([...messages(0, 50), ...shown], false));
    expect(view.scrollTop).toBe(19_500);
  });
});
