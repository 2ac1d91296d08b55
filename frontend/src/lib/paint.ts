// Waiting for the page to show what it has just been given.

// A page in the background paints no frame; work waiting for one goes on after this long.
const kNoFrameMs = 100;

// Resolves in a task after the next frame has been painted, or after kNoFrameMs without one.
export function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => {
    const fallback = setTimeout(resolve, kNoFrameMs);
    if (typeof requestAnimationFrame !== "function") return;
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(fallback);
        resolve();
      }, 0),
    );
  });
}
