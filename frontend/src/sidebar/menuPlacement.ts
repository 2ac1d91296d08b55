// Where a sidebar menu opens: anchored to the button that opened it, growing upwards from
// 8 px above it, never closer than 8 px to the window's left edge.
export interface MenuAnchor {
  left: number;
  bottom: number;
}

export function menuAnchor(button: { left: number; top: number }, windowHeight: number): MenuAnchor {
  return { left: Math.max(8, button.left), bottom: windowHeight - button.top + 8 };
}

// Where a drop-down of `height` px under `button` goes: below it when it fits in the window,
// else above it; its right edge at the button's right edge, kept 8 px inside the window.
export function dropDownPosition(
  button: { left: number; right: number; top: number; bottom: number },
  size: { width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const left = Math.min(Math.max(8, button.right - size.width), viewport.width - size.width - 8);
  const below = button.bottom + 4;
  const top = below + size.height <= viewport.height - 8 ? below : Math.max(8, button.top - 4 - size.height);
  return { left: Math.max(8, left), top };
}
