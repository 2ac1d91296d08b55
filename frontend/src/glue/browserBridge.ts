// The page bridge of `quenlow --headless --listen`: puts window.__QUENLOW__ on the page before
// the page's own scripts run, with invoke over POST /invoke and listen over one GET /events
// stream. The token comes once in the address's fragment (#quenlow-token=…), which browsers
// never send to any server; it then lives in this tab's session storage, which belongs to this
// origin alone, and travels only in the Authorization header of the bridge's own requests.
import { type PageBridge, Subscriptions, invokeMessage, settle } from "./subscriptions";

const kTokenKey = "quenlow-token";
const kWindowLabels = ["main", "artifact-viewer", "md-editor"];
// The window this tab stands for: "?window=md-editor" opens a second window's page.
const kWindowLabel = ((label) => (label !== null && kWindowLabels.includes(label) ? label : "main"))(
  new URLSearchParams(location.search).get("window"),
);
const kRetryMs = 1000;

// The token from the fragment, which is then removed from the address (and so from the history);
// else the one this tab kept from an earlier load.
function takeToken(): string | null {
  const parts = location.hash.slice(1).split("&");
  const at = parts.findIndex((part) => /^quenlow-token=[0-9a-f]+$/.test(part));
  if (at >= 0) {
    sessionStorage.setItem(kTokenKey, parts[at]!.slice(kTokenKey.length + 1));
    parts.splice(at, 1);
    const rest = parts.join("&");
    const address = location.pathname + location.search + (rest ? "#" + rest : "");
    history.replaceState(history.state, "", address);
  }
  return sessionStorage.getItem(kTokenKey);
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

function install(token: string): void {
  const authorization = "Bearer " + token;
  const subscriptions = new Subscriptions();
  // A handler's exception surfaces as the page's own, after the other handlers have run.
  const report = (error: unknown) =>
    setTimeout(() => {
      throw error;
    });
  let lastId = 0;

  // Resolves to the command's answer; rejects with its error text as a plain string.
  async function invoke(cmd: string, args?: unknown): Promise<unknown> {
    let response: Response;
    try {
      response = await fetch("/invoke", {
        method: "POST",
        headers: { Authorization: authorization, "Content-Type": "application/json" },
        body: invokeMessage(++lastId, cmd, args),
        cache: "no-store",
      });
    } catch (error) {
      throw "web bridge unreachable: " + errorText(error);
    }
    let answer: unknown;
    try {
      answer = await response.json();
    } catch {
      throw "web bridge answered " + response.status;
    }
    return settle(answer, "web bridge answered " + response.status);
  }

  function deliver(data: string): void {
    let message: { event?: unknown; payload?: unknown; window?: unknown };
    try {
      message = JSON.parse(data) as typeof message;
    } catch {
      return;
    }
    if (message === null || typeof message !== "object") return;
    if (message.window !== undefined && message.window !== kWindowLabel) return;
    subscriptions.deliver(String(message.event), message.payload, report);
  }

  // Reads server-sent events until the stream ends or breaks.
  async function readStream(body: ReadableStream<Uint8Array>): Promise<void> {
    const reader = body.getReader();
    const decoder = new TextDecoder();
    let buffer = "";
    let data: string[] = [];
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) return;
        buffer += decoder.decode(value, { stream: true });
        let newline: number;
        while ((newline = buffer.indexOf("\n")) >= 0) {
          let line = buffer.slice(0, newline);
          buffer = buffer.slice(newline + 1);
          if (line.endsWith("\r")) line = line.slice(0, -1);
          if (line === "") {
            if (data.length > 0) deliver(data.join("\n"));
            data = [];
          } else if (line.startsWith("data:")) {
            data.push(line.slice(line.startsWith("data: ") ? 6 : 5));
          }
        }
      }
    } catch {
      // the connection broke; the caller reconnects
    }
  }

  // One event stream for the page's life, opened again when it ends; a refused token ends it.
  async function followEvents(): Promise<void> {
    for (;;) {
      let response: Response;
      try {
        response = await fetch("/events?window=" + encodeURIComponent(kWindowLabel), {
          headers: { Authorization: authorization },
          cache: "no-store",
        });
      } catch {
        await sleep(kRetryMs);
        continue;
      }
      if (response.status === 401 || response.status === 403) return;
      if (response.ok && response.body) await readStream(response.body);
      await sleep(kRetryMs);
    }
  }

  const bridge: PageBridge = {
    invoke,
    listen: (event, handler) => subscriptions.listen(event, handler),
    windowLabel: kWindowLabel,
    deliverableFrameUrl: location.origin + "/__quenlow/deliverable",
  };
  (window as unknown as { __QUENLOW__: PageBridge }).__QUENLOW__ = Object.freeze(bridge);
  void followEvents();
}

// The bridge exists only in the top frame, and only with a token.
if (window.top === window.self) {
  let token: string | null = null;
  try {
    token = takeToken();
  } catch {
    // no session storage: an opaque origin
  }
  if (token) install(token);
}
