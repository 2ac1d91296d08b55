// The bar over text selected in the chat column.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  kAppendTextEvent,
  popoverPosition,
  SelectionPopover,
} from "../../../src/chat/view/cards/SelectionPopover";

function page() {
  return render(
    <div>
      <div id="chat-main-column">
        <p data-testid="answer">The answer text</p>
        <textarea data-testid="field" defaultValue="typed" />
      </div>
      <aside data-testid="sidebar">Sidebar text</aside>
      <SelectionPopover />
    </div>,
  );
}

function select(element: Element) {
  const range = document.createRange();
  range.selectNodeContents(element);
  const selection = document.getSelection()!;
  selection.removeAllRanges();
  selection.addRange(range);
  act(() => {
    document.dispatchEvent(new Event("selectionchange"));
  });
}

// jsdom lays nothing out; a selection's rectangle is given here.
beforeEach(() => {
  Range.prototype.getBoundingClientRect = () => new DOMRect(100, 300, 50, 20);
});

afterEach(() => {
  document.getSelection()?.removeAllRanges();
});

describe("popoverPosition", () => {
  const size = { width: 200, height: 30 };
  it.each([
    [
      "centred above the selection",
      { top: 300, bottom: 320, left: 400, width: 100 },
      { top: 266, left: 350 },
    ],
    ["below when near the top", { top: 30, bottom: 50, left: 400, width: 100 }, { top: 54, left: 350 }],
    ["8 pixels from the left edge", { top: 300, bottom: 320, left: 0, width: 20 }, { top: 266, left: 8 }],
    [
      "8 pixels from the right edge",
      { top: 300, bottom: 320, left: 990, width: 30 },
      { top: 266, left: 816 },
    ],
  ])("%s", (_name, rect, position) => {
    expect(popoverPosition(rect, size, 1024)).toEqual(position);
  });
});

describe("SelectionPopover", () => {
  it("shows for a selection in an answer, not in the sidebar", () => {
    page();
    select(screen.getByTestId("sidebar"));
    expect(screen.queryByText("复制纯文本")).toBeNull();
    select(screen.getByTestId("answer"));
    expect(screen.getByText("复制纯文本")).toBeTruthy();
  });

  it("shows nothing while a field has the focus", () => {
    page();
    (screen.getByTestId("field") as HTMLTextAreaElement).focus();
    select(screen.getByTestId("answer"));
    expect(screen.queryByText("复制纯文本")).toBeNull();
  });

  it("Escape and a click outside hide it; copying keeps it", async () => {
    const writes: string[] = [];
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (text: string) => void writes.push(text) },
    });
    page();
    select(screen.getByTestId("answer"));
    await act(async () => fireEvent.click(screen.getByText("复制纯文本")));
    expect(writes).toEqual(["The answer text"]);
    expect(screen.getByText("已复制")).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByText("已复制")).toBeNull();
    select(screen.getByTestId("answer"));
    fireEvent.mouseDown(screen.getByTestId("sidebar"));
    expect(screen.queryByText("复制纯文本")).toBeNull();
  });

  it("添加到对话 sends the text to the composer and hides", () => {
    const heard = vi.fn();
    window.addEventListener(kAppendTextEvent, (event) => heard((event as CustomEvent).detail));
    page();
    select(screen.getByTestId("answer"));
    fireEvent.click(screen.getByText("添加到对话"));
    expect(heard).toHaveBeenCalledWith("The answer text");
    expect(screen.queryByText("添加到对话")).toBeNull();
  });
});
