// The page's only door to the host. The host (the GTK window or the browser
// bridge of the headless program) puts this object on the window before the
// page's scripts run; unit tests put a fake there. See frontend/README.md.

export type CommandArgs = Record<string, unknown>;

export interface QuenlowBridge {
  // Runs a back-end command ("list_chats") or a plugin command
  // ("plugin:window|minimize"); resolves to its JSON answer, rejects with its
  // error text.
  invoke(cmd: string, args: CommandArgs): Promise<unknown>;
  // Subscribes to a back-end or plugin event; the handler receives the payload.
  // Answers the function that ends the subscription.
  listen(event: string, handler: (payload: unknown) => void): () => void;
  // The label of the window the page runs in ("main", "artifact-viewer", ...).
  readonly windowLabel: string;
  // The address of the frame a deliverable's HTML runs in: an origin of its own, outside this
  // page's policy and bridge (see DeliverableFrame).
  readonly deliverableFrameUrl?: string;
}

declare global {
  interface Window {
    __QUENLOW__?: QuenlowBridge;
  }
}

export function bridge(): QuenlowBridge | undefined {
  const candidate = typeof window === "undefined" ? undefined : window.__QUENLOW__;
  return candidate !== null && typeof candidate === "object" ? candidate : undefined;
}

// True when the page runs inside the application (the host gave it a bridge),
// false in a plain browser.
export function insideApp(): boolean {
  return bridge() !== undefined;
}

export const kNoBridge = "Quenlow bridge unavailable";

// Invokes one command. Always settles: a missing bridge or a bridge that throws
// becomes a rejection. The answer or the rejection is passed on unchanged.
export function invokeCommand<T = unknown>(cmd: string, args: CommandArgs = {}): Promise<T> {
  const host = bridge();
  if (!host) return Promise.reject(new Error(kNoBridge));
  return new Promise<T>((resolve) => resolve(host.invoke(cmd, args) as Promise<T>));
}

// Subscribes to one event; resolves to the unsubscribe function.
export function listenEvent<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const host = bridge();
  if (!host) return Promise.reject(new Error(kNoBridge));
  return new Promise<() => void>((resolve) =>
    resolve(host.listen(event, (payload) => handler(payload as T))),
  );
}

// The current window's label; "main" outside the application or when the host
// cannot tell.
export function currentWindowLabel(): string {
  const host = bridge();
  if (!host) return "main";
  try {
    const label = host.windowLabel;
    return typeof label === "string" && label !== "" ? label : "main";
  } catch {
    return "main";
  }
}

// The deliverable frame's address; none outside the application.
export function deliverableFrameUrl(): string | undefined {
  const url = bridge()?.deliverableFrameUrl;
  return typeof url === "string" && url !== "" ? url : undefined;
}
