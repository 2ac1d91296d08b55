// The page's bridge to the window host, injected at document start into the top frame of the
// application's own pages. The host wraps this code in a function of `quenlowWindowConfig`, the
// window's label and the key that marks this page's messages as its own; neither leaves that
// closure except the label.
import { type PageBridge, Subscriptions, invokeMessage, settle } from "./subscriptions";

declare const quenlowWindowConfig: { label: string; key: string };

interface MessageChannel {
  postMessage(message: string): Promise<unknown>;
}

const config = quenlowWindowConfig;
const channel = (window as unknown as { webkit: { messageHandlers: { quenlow: MessageChannel } } }).webkit
  .messageHandlers.quenlow;
const subscriptions = new Subscriptions();
const report = (error: unknown) => console.error(error);
let nextId = 1;

const kInvalidAnswer = "invalid answer from the host";

// The answer message of a call: the reply itself, or for a long answer the address the host
// holds it at ({"id","fetch"}), fetched once as bytes. Throws kInvalidAnswer when neither reads.
async function answerOf(text: string): Promise<unknown> {
  let answer: unknown;
  try {
    answer = JSON.parse(text);
  } catch {
    throw kInvalidAnswer;
  }
  const url = (answer as { fetch?: unknown } | null)?.fetch;
  if (typeof url !== "string") return answer;
  try {
    const response = await fetch(url, { cache: "no-store" });
    if (!response.ok) throw kInvalidAnswer;
    return await response.json();
  } catch {
    throw kInvalidAnswer;
  }
}

function invoke(cmd: string, args?: unknown): Promise<unknown> {
  return new Promise((resolve, reject) => {
    let message: string;
    try {
      message = invokeMessage(nextId++, cmd, args);
    } catch (error) {
      reject(String(error));
      return;
    }
    channel.postMessage(config.key + message).then(
      (text) =>
        answerOf(String(text)).then((answer) => {
          try {
            resolve(settle(answer, kInvalidAnswer));
          } catch (error) {
            reject(error);
          }
        }, reject),
      (error: unknown) => reject(String((error as { message?: unknown } | null)?.message ?? error)),
    );
  });
}

// Called by the host with event messages ({"event","payload"} texts), in emit order.
function dispatch(messages: string[]): void {
  for (const text of messages) {
    let message: { event?: unknown; payload?: unknown };
    try {
      message = JSON.parse(text) as typeof message;
    } catch {
      continue;
    }
    subscriptions.deliver(String(message.event), message.payload, report);
  }
}

// Called by the host when the window is asked to close: true when the page listens and so
// decides itself (it ends the window with plugin:window|destroy).
function closeRequested(): boolean {
  return subscriptions.deliver("window://close-requested", null, report) > 0;
}

const bridge: PageBridge = {
  invoke,
  listen: (event, handler) => subscriptions.listen(event, handler),
  windowLabel: config.label,
  deliverableFrameUrl: "quenlow-deliverable://localhost/",
};
Object.defineProperty(window, "__QUENLOW_HOST__", { value: Object.freeze({ dispatch, closeRequested }) });
Object.defineProperty(window, "__QUENLOW__", { value: Object.freeze(bridge), enumerable: true });
