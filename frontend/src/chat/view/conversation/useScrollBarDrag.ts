// Whether the user is dragging a scroll element's vertical scroll bar: from a press on the bar
// until the pointer is let go, moves with no button down (some browsers report no release at
// the end of such a drag) or the window loses focus.
import { useEffect, useState, type RefObject } from "react";

// Whether a press at `clientX` lies on the element's vertical scroll bar, right of its content.
export function onScrollBar(element: HTMLElement, clientX: number): boolean {
  const bar = element.offsetWidth - element.clientLeft - element.clientWidth;
  return (
    bar > 0 && clientX >= element.getBoundingClientRect().left + element.clientLeft + element.clientWidth
  );
}

export function useScrollBarDrag(scroller: RefObject<HTMLElement | null>): boolean {
  const [dragging, setDragging] = useState(false);
  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    let held = false;
    const onPress = (event: PointerEvent) => {
      if (event.target !== element || !onScrollBar(element, event.clientX)) return;
      held = true;
      setDragging(true);
    };
    const release = () => {
      if (!held) return;
      held = false;
      setDragging(false);
    };
    const onMove = (event: PointerEvent) => {
      if (event.buttons === 0) release();
    };
    element.addEventListener("pointerdown", onPress);
    window.addEventListener("pointerup", release, true);
    window.addEventListener("pointercancel", release, true);
    window.addEventListener("pointermove", onMove, true);
    window.addEventListener("blur", release);
    return () => {
      element.removeEventListener("pointerdown", onPress);
      window.removeEventListener("pointerup", release, true);
      window.removeEventListener("pointercancel", release, true);
      window.removeEventListener("pointermove", onMove, true);
      window.removeEventListener("blur", release);
    };
  }, [scroller]);
  return dragging;
}
