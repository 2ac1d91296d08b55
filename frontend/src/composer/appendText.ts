// The page-wide "quenlow:append-text" signal: a text for the composer's input. A text raised while
// no composer listens (a page that opens the chat page and raises it at once, before that page has
// drawn its composer) waits for the next composer that does.
export const kAppendTextEvent = "quenlow:append-text";

type TextListener = (text: string) => void;

const listeners = new Set<TextListener>();
let waiting: string[] = [];

window.addEventListener(kAppendTextEvent, (event) => {
  const detail = (event as CustomEvent<unknown>).detail;
  if (typeof detail !== "string" || detail === "") return;
  if (listeners.size === 0) waiting.push(detail);
  for (const listener of listeners) listener(detail);
});

// Calls `listener` with every text raised from now on, and at once with those that waited; answers
// the function that stops it.
export function onAppendText(listener: TextListener): () => void {
  listeners.add(listener);
  const early = waiting;
  waiting = [];
  for (const text of early) listener(text);
  return () => {
    listeners.delete(listener);
  };
}
