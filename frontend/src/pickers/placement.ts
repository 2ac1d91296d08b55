// Where the pickers' floating panels go, from the rectangles of what they open beside and the
// window's size. Every panel stays inside the window with an 8-pixel margin.
export interface Box {
  top: number;
  left: number;
  right: number;
  bottom: number;
}

export interface Room {
  width: number;
  height: number;
}

const kMargin = 8;

export interface Placed {
  top?: number;
  bottom?: number;
  left?: number;
  right?: number;
  maxHeight: number;
}

// The plain picker's 320-pixel popover: above the button when there is room (or more room than
// below), its right edge on the button's, 6 pixels off the button.
export function popoverPlacement(button: Box, room: Room): Placed {
  const above = button.top - kMargin;
  const below = room.height - button.bottom - kMargin;
  const right = Math.max(kMargin, room.width - button.right);
  if (above >= 160 || above >= below) {
    return { bottom: room.height - button.top + 6, right, maxHeight: Math.max(64, above - 6) };
  }
  return { top: button.bottom + 6, right, maxHeight: Math.max(64, below - 6) };
}

// The agent's model flyout (320 wide) beside the agent panel, so that it hides neither the
// panel's heading nor its rows: on its left when there is room (or more room than on its
// right), else on its right, 8 pixels off. Its top on the anchor row's top when there is room
// below (or more room than above), else its bottom on the row's bottom.
export function flyoutPlacement(anchor: Box, panel: Box, room: Room): Placed {
  const leftRoom = panel.left - 8 - kMargin;
  const rightRoom = room.width - panel.right - 8 - kMargin;
  const left =
    leftRoom >= 320 || leftRoom >= rightRoom
      ? Math.max(kMargin, panel.left - 8 - 320)
      : Math.min(panel.right + 8, room.width - 320 - kMargin);
  const below = room.height - anchor.top - kMargin;
  const above = anchor.bottom - kMargin;
  if (below >= 160 || below >= above) return { top: anchor.top, left, maxHeight: Math.max(140, below) };
  return { bottom: room.height - anchor.bottom, left, maxHeight: Math.max(140, above) };
}

// The 300-pixel tier panel beside the main panel: on its left when there is room (or more room
// than on its right), else on its right; top-aligned.
export function tierPanelPlacement(main: Box, room: Room): Placed {
  const leftRoom = main.left - kMargin;
  const rightRoom = room.width - main.right - kMargin;
  const maxHeight = Math.max(160, room.height - main.top - kMargin);
  if (leftRoom >= 308 || leftRoom >= rightRoom) {
    return { top: main.top, left: main.left - 8 - 300, maxHeight };
  }
  return { top: main.top, left: main.right + 8, maxHeight };
}

// The quick card beside a hovered model row: 4 pixels above the row's top; on the row's left
// when there is room for it, else against the window's left edge.
export function quickCardPlacement(row: Box, room: Room): Placed {
  const top = Math.max(kMargin, row.top - 4);
  const maxHeight = Math.max(120, room.height - top - kMargin);
  if (row.left >= 304) return { top, right: room.width - row.left + 8, maxHeight };
  return { top, left: kMargin, maxHeight };
}

// The agent panel (280 wide): above its button when the button lies more than 200 pixels down,
// else against the window's foot; its right edge on the button's.
export function agentPanelPlacement(button: Box, room: Room): Placed {
  const right = Math.max(kMargin, room.width - button.right);
  if (button.top > 200) {
    return { bottom: room.height - button.top + 6, right, maxHeight: button.top - 6 - kMargin };
  }
  return { bottom: kMargin, right, maxHeight: room.height - 2 * kMargin };
}

export const boxOf = (element: Element | null): Box | null => {
  if (!element) return null;
  const r = element.getBoundingClientRect();
  return { top: r.top, left: r.left, right: r.right, bottom: r.bottom };
};

export const windowRoom = (): Room => ({ width: window.innerWidth, height: window.innerHeight });
