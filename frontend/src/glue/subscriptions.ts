// The event subscriptions of a host's page glue: every subscription is its own record, so ending
// one leaves the others of the same handler in place. Shared by the window and browser glue.

export type Handler = (payload: unknown) => void;

export class Subscriptions {
  private readonly byEvent = new Map<string, Set<{ handler: Handler }>>();

  // Subscribes `handler` to `event`; answers the function that ends this one subscription.
  listen(event: string, handler: Handler): () => void {
    const name = String(event);
    let subscriptions = this.byEvent.get(name);
    if (!subscriptions) {
      subscriptions = new Set();
      this.byEvent.set(name, subscriptions);
    }
    const subscription = { handler };
    const held = subscriptions;
    held.add(subscription);
    return () => {
      held.delete(subscription);
    };
  }

  // Hands `payload` to every subscription of `event`, each in its own try; a handler's
  // exception is reported through `report`. Answers how many subscriptions there were.
  deliver(event: string, payload: unknown, report: (error: unknown) => void): number {
    const subscriptions = this.byEvent.get(event);
    if (!subscriptions) return 0;
    for (const subscription of [...subscriptions]) {
      try {
        subscription.handler(payload);
      } catch (error) {
        report(error);
      }
    }
    return subscriptions.size;
  }
}

// The answer of a bridge message ({"id","ok"} or {"id","err"}): the value, or a rejection with
// the error text as a plain string; `fallback` for anything else.
export function settle(answer: unknown, fallback: string): unknown {
  if (answer !== null && typeof answer === "object") {
    if ("ok" in answer) return (answer as { ok: unknown }).ok;
    const err = (answer as { err?: unknown }).err;
    if (typeof err === "string") throw err;
  }
  throw fallback;
}

// The page's object on `window`, as every host puts it there.
export interface PageBridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: Handler): () => void;
  readonly windowLabel: string;
  readonly deliverableFrameUrl: string;
}

// The JSON text of an invoke message; `args` left out counts as no keys.
export function invokeMessage(id: number, cmd: unknown, args: unknown): string {
  return JSON.stringify({ id, cmd: String(cmd), args: args === undefined || args === null ? {} : args });
}
