// Whether the user drags a list's scroll bar: from a press on the bar to the pointer let go.
import { act, render } from "@testing-library/react";
import { useRef } from "react";
import { describe, expect, it } from "vitest";
import { onScrollBar, useScrollBarDrag } from "../../../src/chat/view/conversation/useScrollBarDrag";

// A list 400 px wide at x 100 whose content box is `client` px wide (400: an overlay scroll bar
// or none; 385: a bar 15 px wide on the right).
function sized(element: HTMLElement, client: number): HTMLElement {
  Object.defineProperty(element, "offsetWidth", { configurable: true, value: 400 });
  Object.defineProperty(element, "clientWidth", { configurable: true, value: client });
  element.getBoundingClientRect = () => new DOMRect(100, 0, 400, 600);
  return element;
}

describe("onScrollBar", () => {
  it.each([
    ["on the bar", 385, 492, true],
    ["at the bar's left edge", 385, 485, true],
    ["on the content beside it", 385, 484, false],
    ["with no bar beside the content", 400, 495, false],
  ])("a press %s", (_name, client, x, expected) => {
    expect(onScrollBar(sized(document.createElement("div"), client), x)).toBe(expected);
  });
});

function List() {
  const scroller = useRef<HTMLDivElement>(null);
  const dragging = useScrollBarDrag(scroller);
  return (
    <div ref={scroller}>
      <p>row</p>
      <output>{dragging ? "dragging" : "idle"}</output>
    </div>
  );
}

type Step = [string, EventTarget | "list" | "row", { clientX?: number; buttons?: number }?];

describe("useScrollBarDrag", () => {
  it.each<[string, Step[], string]>([
    ["a press on the bar starts a drag", [["pointerdown", "list", { clientX: 492, buttons: 1 }]], "dragging"],
    ["a press on a row is none", [["pointerdown", "row", { clientX: 492, buttons: 1 }]], "idle"],
    ["a press on the content is none", [["pointerdown", "list", { clientX: 300, buttons: 1 }]], "idle"],
    [
      "the pointer let go ends it",
      [
        ["pointerdown", "list", { clientX: 492, buttons: 1 }],
        ["pointerup", window, {}],
      ],
      "idle",
    ],
    [
      "a move with the button held goes on",
      [
        ["pointerdown", "list", { clientX: 492, buttons: 1 }],
        ["pointermove", window, { buttons: 1 }],
      ],
      "dragging",
    ],
    [
      "a move with no button down ends it (no release was reported)",
      [
        ["pointerdown", "list", { clientX: 492, buttons: 1 }],
        ["pointermove", window, { buttons: 0 }],
      ],
      "idle",
    ],
    [
      "the window losing focus ends it",
      [
        ["pointerdown", "list", { clientX: 492, buttons: 1 }],
        ["blur", window],
      ],
      "idle",
    ],
  ])("%s", (_name, steps, expected) => {
    const { container } = render(<List />);
    const list = sized(container.firstElementChild as HTMLElement, 385);
    for (const [type, where, init] of steps) {
      const target = where === "list" ? list : where === "row" ? list.querySelector("p")! : where;
      act(() => {
        target.dispatchEvent(new MouseEvent(type, { bubbles: true, ...init }));
      });
    }
    expect(container.querySelector("output")!.textContent).toBe(expected);
  });
});
