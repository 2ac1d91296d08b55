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

// A loopback server of another origin that records the path of every request it gets.
export async function startRecorder() {
  const http = await import("node:http");
  const paths = [];
  const server = http.createServer((request, response) => {
    paths.push(new URL(request.url, "http://recorder").pathname);
    response.writeHead(200, {
      "Content-Type": "text/plain",
      "Access-Control-Allow-Origin": "*",
    });
    response.end("reached");
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    paths,
    close: () => new Promise((done) => server.close(done)),
  };
}

// What a deliverable fetches from `base` by itself: each kind at the path of its name.
export const kLoads = ["image", "background", "font", "video", "audio"];

// A deliverable that fetches every kind of kLoads from `base`; each fetch the frame's policy
// refuses is listed as <li data-blocked="NAME">.
export function loadsPage(base) {
  return `<!DOCTYPE html><html><head><meta charset="utf-8">
<script>
  document.addEventListener("securitypolicyviolation", (event) => {
    const item = document.createElement("li");
    item.dataset.blocked = new URL(event.blockedURI).pathname.slice(1);
    document.getElementById("blocked").append(item);
  });
</script>
<style>
  @font-face { font-family: probe; src: url("${base}/font"); }
  p { font-family: probe; }
  div { width: 40px; height: 40px; background: url("${base}/background"); }
</style></head><body><h1>外部资源</h1><ul id="blocked"></ul>
<p>字</p><div></div><img src="${base}/image?leak=secret" alt="">
<video src="${base}/video" preload="auto"></video><audio src="${base}/audio" preload="auto"></audio>
</body></html>`;
}

// Deliverables that each try to take their frame away to an address of `base` without a user's
// gesture, by name: an assignment to location, a meta refresh, and documents of data: and blob:
// the frame makes itself, whose script would call `base`.
export function wayOutPages(base) {
  // The document's text as a script literal that does not end the script it stands in.
  const caller = (name) =>
    JSON.stringify(
      `<script>fetch("${base}/${name}-fetch"); new WebSocket("${base.replace("http", "ws")}/${name}-socket");</script>`,
    ).replaceAll("</", "<\\/");
  return {
    location: `<h1>出口</h1><script>location.href = "${base}/location";</script>`,
    refresh: `<head><meta http-equiv="refresh" content="0;url=${base}/refresh"></head><h1>出口</h1>`,
    data: `<h1>出口</h1><script>location.href = "data:text/html," + encodeURIComponent(${caller("data")});</script>`,
    blob: `<h1>出口</h1><script>location.href = URL.createObjectURL(new Blob([${caller("blob")}], { type: "text/html" }));</script>`,
  };
}
