// Title bars move and maximise the window: a left press on an element marked
// data-drag-region starts a window drag, a double click toggles maximise.
//   data-drag-region (bare or "true"): only a press on the element itself drags
//   data-drag-region="deep": a press anywhere inside it drags
//   data-drag-region="false": no dragging there
// A clickable element without the attribute (button, link, input, ...) blocks it.
import { internalToggleMaximize, startDragging } from "../api/appWindow";

export const kDragRegionAttr = "data-drag-region";

const kClickableTags = new Set(["A", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "LABEL", "SUMMARY"]);
const kClickableRoles = new Set([
  "button",
  "link",
  "menuitem",
  "tab",
  "checkbox",
  "radio",
  "switch",
  "option",
]);

function isClickable(el: Element): boolean {
  if (kClickableTags.has(el.tagName)) return true;
  if (el instanceof HTMLElement && el.isContentEditable) return true;
  const tabIndex = el.getAttribute("tabindex");
  if (tabIndex !== null && tabIndex.trim() !== "-1") return true;
  const role = el.getAttribute("role");
  return role !== null && kClickableRoles.has(role);
}

// Whether a press on `target` drags the window, walking outwards from it.
export function pressDrags(target: EventTarget | null): boolean {
  let el: Element | null = target instanceof Element ? target : null;
  while (el) {
    const attr = el.getAttribute(kDragRegionAttr);
    if (attr !== null) {
      if (attr === "deep") return true;
      if (attr === "false") return false;
      return el === target;
    }
    if (isClickable(el)) return false;
    el = el.parentElement;
  }
  return false;
}

function onMouseDown(event: MouseEvent): void {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
  if (!pressDrags(event.target)) return;
  event.preventDefault();
  const toggles = event.detail === 2;
  const action = toggles ? internalToggleMaximize : startDragging;
  action().catch((error: unknown) =>
    console.error(toggles ? "Failed to toggle maximise:" : "Failed to start dragging:", error),
  );
}

// Answers the function that removes the handler.
export function installDragRegions(doc: Document = document): () => void {
  doc.addEventListener("mousedown", onMouseDown);
  return () => doc.removeEventListener("mousedown", onMouseDown);
}
