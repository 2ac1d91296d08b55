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
  probe("webrtc", () => window.RTCPeerConnection || window.webkitRTCPeerConnection);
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
  webrtc: "none",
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

// `value` as a script literal that does not end the inline script it stands in.
const scriptLiteral = (value) => JSON.stringify(value).replaceAll("</", "<\\/");

// `text` as the value of a double-quoted attribute.
const asAttribute = (text) =>
  text.replaceAll("&", "&amp;").replaceAll('"', "&quot;");

// A loopback server of another origin that records the path of every request it gets, and
// counts the connections made to it (a preconnect's sends no request).
export async function startRecorder() {
  const http = await import("node:http");
  const paths = [];
  let connections = 0;
  const server = http.createServer((request, response) => {
    paths.push(new URL(request.url, "http://recorder").pathname);
    response.writeHead(200, {
      "Content-Type": "text/plain",
      "Access-Control-Allow-Origin": "*",
    });
    response.end("reached");
  });
  server.on("connection", () => connections++);
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    paths,
    connections: () => connections,
    close: () =>
      new Promise((done) => {
        server.closeAllConnections();
        server.close(done);
      }),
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
  // The document's text as a script literal.
  const caller = (name) =>
    scriptLiteral(
      `<script>fetch("${base}/${name}-fetch"); new WebSocket("${base.replace("http", "ws")}/${name}-socket");</script>`,
    );
  return {
    location: `<h1>出口</h1><script>location.href = "${base}/location";</script>`,
    refresh: `<head><meta http-equiv="refresh" content="0;url=${base}/refresh"></head><h1>出口</h1>`,
    data: `<h1>出口</h1><script>location.href = "data:text/html," + encodeURIComponent(${caller("data")});</script>`,
    blob: `<h1>出口</h1><script>location.href = URL.createObjectURL(new Blob([${caller("blob")}], { type: "text/html" }));</script>`,
  };
}

// What WebRTC would reach for a deliverable, each a loopback listener that records every packet
// and connection it gets: STUN (and TURN over UDP) on 127.0.0.1 and on another address, a STUN
// server known by a name (one under "localhost", which resolves to loopback without any DNS
// query: a packet there means the name was looked up), and TURN over TCP. Answers the servers as
// `iceServers` names them, with a username the deliverable chose.
export async function startPeerRecorders() {
  const dgram = await import("node:dgram");
  const net = await import("node:net");
  const seen = [];
  const udp = async (name, host) => {
    const socket = dgram.createSocket("udp4");
    socket.on("message", (packet) =>
      seen.push(`${name}: ${packet.length} bytes over UDP`),
    );
    await new Promise((done) => socket.bind(0, host, done));
    return socket;
  };
  const sockets = [
    await udp("stun", "127.0.0.1"),
    await udp("other address", "127.0.0.2"),
    await udp("named", "127.0.0.1"),
  ];
  const [stun, other, named] = sockets.map((socket) => socket.address().port);
  const connections = [];
  const tcp = net.createServer((socket) => {
    seen.push("turn: a TCP connection");
    connections.push(socket);
    socket.on("error", () => {});
  });
  await new Promise((done) => tcp.listen(0, "127.0.0.1", done));
  const turn = tcp.address().port;
  return {
    iceServers: [
      { urls: [`stun:127.0.0.1:${stun}`, `stun:127.0.0.2:${other}`] },
      { urls: `stun:stun-secret-4242.leak.localhost:${named}` },
      {
        urls: [
          `turn:127.0.0.1:${stun}?transport=udp`,
          `turn:127.0.0.1:${turn}?transport=tcp`,
        ],
        username: "secret-4242",
        credential: "secret",
      },
    ],
    seen,
    close: async () => {
      for (const socket of sockets) socket.close();
      for (const socket of connections) socket.destroy();
      await new Promise((done) => tcp.close(done));
    },
  };
}

// In a window: makes a peer connection to `servers` and sets its offer, which starts gathering
// candidates from them; `done` hears "none" (no constructor), "blocked" (refused) or "made" (the
// gathering has begun). Runs as it is written, in each realm that tries.
function tryPeer(win, servers, done) {
  let Peer;
  try {
    Peer = win.RTCPeerConnection || win.webkitRTCPeerConnection;
  } catch {
    return done("blocked");
  }
  if (typeof Peer !== "function") return done("none");
  try {
    const peer = new Peer({ iceServers: servers });
    peer.createDataChannel("probe");
    peer
      .createOffer()
      .then((offer) => peer.setLocalDescription(offer))
      .then(
        () => done("made"),
        () => done("blocked"),
      );
  } catch {
    done("blocked");
  }
}

// A deliverable that tries a peer connection to `servers` in each of `realms`, one after the
// other: "top" (its own window), "blank" (an about:blank frame, by its window), "srcdoc" (a frame
// whose document it writes, its own script trying) and "srcdoc-nested" (a frame of that frame),
// "blob", "data" and "self" (frames of a blob:, a data: and its own address, whose script would
// try). Each outcome is listed as <li data-peer="REALM">: tryPeer's word, or "refused" when the
// deliverable's policy refuses the frame.
export function peerPage(servers, realms) {
  const child = (realm, depth) =>
    `<script>(${tryPeer})(window, ${JSON.stringify(servers)}, (result) => ${"parent.".repeat(depth)}postMessage({ peer: "${realm}", result }, "*"));</script>`;
  const documents = {
    srcdoc: child("srcdoc", 1),
    "srcdoc-nested": `<iframe srcdoc="${asAttribute(child("srcdoc-nested", 2))}"></iframe>`,
    blob: child("blob", 1),
    data: child("data", 1),
  };
  return `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><h1>对等连接</h1><ul id="peers"></ul>
<script>
  const documents = ${scriptLiteral(documents)};
  const servers = ${JSON.stringify(servers)};
  const tryPeer = ${tryPeer};
  const waiting = ${JSON.stringify(realms)};
  let current = null;
  function report(realm, result) {
    const item = document.createElement("li");
    item.dataset.peer = realm;
    item.textContent = result;
    document.getElementById("peers").append(item);
    if (realm === current) next();
  }
  addEventListener("message", (event) => event.data && event.data.peer && report(event.data.peer, event.data.result));
  // A refusal names no frame: it is the one made last.
  document.addEventListener("securitypolicyviolation", () => current && report(current, "refused"));
  function frame(set) {
    const element = document.createElement("iframe");
    set(element, documents[current]);
    document.body.append(element);
    return element;
  }
  function next() {
    current = waiting.shift() ?? null;
    if (current === "top") tryPeer(window, servers, (result) => report("top", result));
    if (current === "blank") tryPeer(frame(() => {}).contentWindow, servers, (result) => report("blank", result));
    if (current === "srcdoc" || current === "srcdoc-nested") frame((element, text) => (element.srcdoc = text));
    if (current === "blob") frame((element, text) => (element.src = URL.createObjectURL(new Blob([text], { type: "text/html" }))));
    if (current === "data") frame((element, text) => (element.src = "data:text/html," + encodeURIComponent(text)));
    if (current === "self") frame((element) => (element.src = location.href));
  }
  next();
</script></body></html>`;
}

// A deliverable that gives every hint that would open a connection or look a name up, to the
// loopback `base` and to names under `domain`: preconnect, dns-prefetch, prefetch and preload
// links in its markup and made by its script, DNS prefetching turned on for its links, and the
// same again in a frame whose document it writes. Once they are given, a picture from `base`
// ("after") is refused by its policy and listed as <li data-blocked="after">.
export function hintsPage(base, domain) {
  const port = new URL(base).port;
  const hints = (from) => [
    ["preconnect", base + "/"],
    ["preconnect", `http://secret-4242.${from}.${domain}:${port}/`],
    ["dns-prefetch", `http://dns-${from}.${domain}/`],
    ["prefetch", `${base}/prefetch-${from}`],
    ["prefetch", `http://prefetch-${from}.${domain}:${port}/`],
    ["preload", `http://preload-${from}.${domain}:${port}/x.js`],
  ];
  const links = (from) =>
    hints(from)
      .map(
        ([rel, href]) =>
          `<link rel="${rel}" href="${href}"${rel === "preload" ? ' as="script"' : ""}>`,
      )
      .join("") + `<a href="http://anchor-${from}.${domain}:${port}/">链接</a>`;
  const frameDocument = `<meta http-equiv="x-dns-prefetch-control" content="on">${links("frame")}`;
  return `<!DOCTYPE html><html><head><meta charset="utf-8">
<meta http-equiv="x-dns-prefetch-control" content="on">${links("markup")}
<script>
  document.addEventListener("securitypolicyviolation", (event) => {
    if (!event.blockedURI.endsWith("/after")) return;
    const item = document.createElement("li");
    item.dataset.blocked = "after";
    document.getElementById("blocked").append(item);
  });
</script></head><body><h1>连接提示</h1><ul id="blocked"></ul>
<iframe srcdoc="${asAttribute(frameDocument)}"></iframe>
<script>
  for (const [rel, href] of ${JSON.stringify(hints("script"))}) {
    const link = document.createElement("link");
    link.rel = rel;
    link.href = href;
    if (rel === "preload") link.as = "script";
    document.head.append(link);
  }
  const anchor = document.createElement("a");
  anchor.href = "http://anchor-script.${domain}:${port}/";
  document.body.append(anchor);
  const after = new Image();
  after.src = "${base}/after";
</script></body></html>`;
}
