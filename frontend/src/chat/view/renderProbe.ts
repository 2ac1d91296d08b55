// Counts renders of message items by id in builds made for the browser harness, so its tests
// can check that a streamed reply renders no earlier message again. Elsewhere it is nothing.
declare global {
  interface Window {
    __quenlowRenders?: Map<string, number>;
  }
}

export function noteRender(id: string | undefined): void {
  if (!import.meta.env.VITE_QUENLOW_RENDER_PROBE) return;
  const renders = (window.__quenlowRenders ??= new Map());
  const key = id ?? "";
  renders.set(key, (renders.get(key) ?? 0) + 1);
}
