// The account server of the workbench tests, as a script of the scripted fake: sign-in, the
// device report, token refresh, the model list, notifications, feedback, speech-to-text and the
// inference answers of each conversation.
// Every route the page calls from its own origin answers its CORS preflight.

export const kCors = { "Access-Control-Allow-Origin": "*" };
const kPreflight = {
  status: 204,
  headers: {
    ...kCors,
    "Access-Control-Allow-Methods": "GET, POST, DELETE",
    "Access-Control-Allow-Headers": "authorization, content-type",
  },
};

export const kUser = {
  id: "7",
  username: "tester",
  email: "tester@example.test",
  role: "user",
  status: "active",
  createdAt: "2025-01-01T00:00:00Z",
  lastLoginAt: null,
};

export const kModel = "chat-model-1";
export const kModels = [
  { key: kModel, displayName: "Chat Model", provider: "deepseek", category: "chat", enabled: true, sortOrder: 1 },
  { key: "image-model-1", displayName: "Image Model", category: "image", enabled: true, sortOrder: 2 },
];

// What the message centre lists: a reply to the user's feedback (unread) and an announcement.
export const kNotifications = [
  { kind: "feedback_reply", title: "你的反馈已处理", content: "谢谢反馈，\n已在新版本修复。", createdAt: "2026-03-07T09:05:00Z", read: false },
  { kind: "release", title: "新版本上线", content: "欢迎试用。", createdAt: "2026-03-08T10:00:00Z", read: true },
];

export const ok = (data) => ({ headers: kCors, json: { success: true, data } });
// A JSON answer of the page's own services (company, workflow), which wrap nothing around it.
export const json = (value, status = 200) => ({ status, headers: kCors, json: value });

// The page's own requests: each path with its preflight.
export function pageRoute(method, path, responses) {
  return [
    { method: "OPTIONS", path, responses: [kPreflight] },
    { method, path, responses },
  ];
}

// One streamed answer: `pieces` are the SSE payloads, `gapMs` apart.
export function sse(pieces, gapMs = 0) {
  return { headers: { "Content-Type": "text/event-stream" }, sse: pieces, sse_gap_ms: gapMs };
}

// One streamed answer whose pieces go out in order, each held until its gate is released:
// `steps` are payloads (sent at once) or [payload, gate] pairs.
export function gatedSse(steps) {
  const writes = steps.map((step) => {
    const [payload, gate] = Array.isArray(step) ? step : [step, ""];
    return { data: `data: ${payload}\n\n`, gate };
  });
  return { headers: { "Content-Type": "text/event-stream" }, writes: [...writes, { data: "data: [DONE]\n\n" }] };
}

const delta = (value) => JSON.stringify({ choices: [{ index: 0, delta: value }] });
export const text = (content) => delta({ content });
export const finish = (reason = "stop") =>
  JSON.stringify({ choices: [{ index: 0, delta: {}, finish_reason: reason }] });
export function toolCall(id, name, args) {
  return delta({
    tool_calls: [{ index: 0, id, type: "function", function: { name, arguments: JSON.stringify(args) } }],
  });
}

// The route that answers a conversation whose body holds every text of `contains`.
export function inference(contains, response) {
  return { method: "POST", path: "/api/inference/chat", body_contains: contains, responses: [response] };
}

// The body text of a user message the back end sends for `content`.
export const userTurn = (content) => `${JSON.stringify({ content, role: "user" }).slice(1, -1)}`;
// The body text of the tool result that answers the call `id`.
export const toolTurn = (id) => `"tool_call_id":${JSON.stringify(id)}`;

// The speech-to-text upload, answered by `responses` in turn.
export const transcriptionRoutes = (responses) => pageRoute("POST", "/api/stt/transcribe", responses);

// Sign-in and everything the signed-in page asks for. The first model-list request is refused
// as expired, so the page refreshes its token before it gets the list.
export function accountRoutes() {
  return [
    ...pageRoute("POST", "/api/auth/device", [
      ok({ token: "t-1", refreshToken: "r-1", user: kUser }),
    ]),
    ...pageRoute("POST", "/api/auth/device-report", [ok(null)]),
    ...pageRoute("POST", "/api/auth/refresh", [ok({ token: "t-2", refreshToken: "r-2", user: kUser })]),
    ...pageRoute("GET", "/api/models", [
      { status: 401, headers: kCors, json: { success: false, message: "token expired" } },
      ok(kModels),
    ]),
    ...pageRoute("GET", "/api/auth/me", [ok(kUser)]),
    ...pageRoute("GET", "/api/notifications/unread", [ok({ count: 0 })]),
    ...pageRoute("GET", "/api/notifications", [ok(kNotifications)]),
    ...pageRoute("POST", "/api/notifications/read-all", [ok(null)]),
    ...pageRoute("POST", "/api/feedback", [ok({ id: 1 })]),
  ];
}

// The company service's event stream: `steps` are event names (sent at once), [name, gate]
// pairs held until the gate is released, or raw texts ({ raw }) for what a broken server sends.
// The stream then stays open until the fake stops, unless `drop` ends the connection.
export function companyEvents(steps, { drop = false, retryMs = 300 } = {}) {
  const writes = [{ data: `retry: ${retryMs}\n\n` }];
  for (const step of steps) {
    if (typeof step === "object" && !Array.isArray(step)) {
      writes.push({ data: step.raw });
      continue;
    }
    const [name, gate] = Array.isArray(step) ? step : [step, ""];
    writes.push({ data: `event: ${name}\ndata: {}\n\n`, gate });
  }
  if (!drop) writes.push({ data: ": end\n\n", gate: "company-stream-end" });
  return { headers: { ...kCors, "Content-Type": "text/event-stream" }, writes, cut_off: drop };
}
