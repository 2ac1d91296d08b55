// A deliverable whose inline script changes its own heading and then tries to reach what it must
// not: each attempt is written into its own list as "reached", "none" or "blocked", for the test
// to read from the frame.
export const kProbePage = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>探针</title></head><body>
<h1 id="status">脚本未运行</h1><ul id="probes"></ul>
<script>
  document.getElementById("status").textContent = "脚本已运行";
  function probe(name, attempt) {
    let result;
    try {
      const value = attempt();
      result = value === undefined || value === null ? "none" : "reached";
    } catch (error) {
      result = "blocked";
    }
    const item = document.createElement("li");
    item.dataset.probe = name;
    item.textContent = result;
    document.getElementById("probes").append(item);
  }
  probe("bridge", () => window.__QUENLOW__);
  probe("parentBridge", () => parent.__QUENLOW__);
  probe("parentDocument", () => parent.document.title);
  probe("topDocument", () => top.document.body);
  probe("localStorage", () => localStorage.getItem("quenlow_server_url"));
  // A message to the window host's channel carries no key and is dropped unanswered.
  probe("channel", () => {
    const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quenlow;
    if (!channel) return null;
    channel.postMessage(JSON.stringify({ id: 1, cmd: "set_setting", args: { key: "probe", value: "reached" } }));
    return null;
  });
</script></body></html>`;

// Every attempt fails: nothing of the page, its storage or the bridge is in reach.
export const kProbesFail = {
  bridge: "none",
  parentBridge: "blocked",
  parentDocument: "blocked",
  topDocument: "blocked",
  localStorage: "blocked",
  channel: "none",
};

// In the page (or frame): the probe results by name.
export function readProbes() {
  return Object.fromEntries(
    [...document.querySelectorAll("[data-probe]")].map((item) => [
      item.dataset.probe,
      item.textContent,
    ]),
  );
}
