// The page bridge of `quenlow --headless --listen`: puts window.__QUENLOW__ on the page before
// the page's own scripts run, with invoke over POST /invoke and listen over one GET /events
// stream. The token comes once in the address's fragment (#quenlow-token=…), which browsers
// never send to any server; it then lives in this tab's session storage, which belongs to this
// origin alone, and travels only in the Authorization header of the bridge's own requests.
(() => {
  "use strict";

  const kTokenKey = "quenlow-token";
  const kWindowLabel = "main";
  const kRetryMs = 1000;

  // The bridge exists only in the top frame.
  if (window.top !== window.self) return;

  // The token from the fragment, which is then removed from the address (and so from the
  // history); else the one this tab kept from an earlier load.
  function takeToken() {
    const parts = location.hash.slice(1).split("&");
    const at = parts.findIndex((part) => /^quenlow-token=[0-9a-f]+$/.test(part));
    if (at >= 0) {
      sessionStorage.setItem(kTokenKey, parts[at].slice(kTokenKey.length + 1));
      parts.splice(at, 1);
      const rest = parts.join("&");
      const address = location.pathname + location.search + (rest ? "#" + rest : "");
      history.replaceState(history.state, "", address);
    }
    return sessionStorage.getItem(kTokenKey);
  }

  let token;
  try {
    token = takeToken();
  } catch {
    return; // no session storage: an opaque origin
  }
  if (!token) return;

  const authorization = "Bearer " + token;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const errorText = (error) => (error instanceof Error ? error.message : String(error));

  let lastId = 0;

  // Resolves to the command's answer; rejects with its error text as a plain string.
  async function invoke(cmd, args) {
    let response;
    try {
      const body = JSON.stringify({ id: ++lastId, cmd: String(cmd), args: args ?? {} });
      response = await fetch("/invoke", {
        method: "POST",
        headers: { Authorization: authorization, "Content-Type": "application/json" },
        body,
        cache: "no-store",
      });
    } catch (error) {
      throw "web bridge unreachable: " + errorText(error);
    }
    let answer;
    try {
      answer = await response.json();
    } catch {
      throw "web bridge answered " + response.status;
    }
    if (answer !== null && typeof answer === "object") {
      if ("ok" in answer) return answer.ok;
      if (typeof answer.err === "string") throw answer.err;
    }
    throw "web bridge answered " + response.status;
  }

  const handlers = new Map(); // event name -> Set of subscription records

  function listen(event, handler) {
    const name = String(event);
    let subscriptions = handlers.get(name);
    if (!subscriptions) {
      subscriptions = new Set();
      handlers.set(name, subscriptions);
    }
    // A record per subscription, so ending one leaves others of the same handler in place.
    const subscription = { handler };
    subscriptions.add(subscription);
    return () => {
      subscriptions.delete(subscription);
    };
  }

  function deliver(data) {
    let message;
    try {
      message = JSON.parse(data);
    } catch {
      return;
    }
    if (message === null || typeof message !== "object") return;
    if (message.window !== undefined && message.window !== kWindowLabel) return;
    const subscriptions = handlers.get(message.event);
    if (!subscriptions) return;
    for (const subscription of [...subscriptions]) {
      try {
        subscription.handler(message.payload);
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
  }

  // Reads server-sent events until the stream ends or breaks.
  async function readStream(body) {
    const reader = body.getReader();
    const decoder = new TextDecoder();
    let buffer = "";
    let data = [];
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) return;
        buffer += decoder.decode(value, { stream: true });
        let newline;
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
  async function followEvents() {
    for (;;) {
      let response;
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

  window.__QUENLOW__ = Object.freeze({ invoke, listen, windowLabel: kWindowLabel });
  void followEvents();
})();
