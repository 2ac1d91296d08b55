// The page's one client of the account server. It owns the server's address (serverBase.ts), the
// bearer, the time-outs (serverExchange.ts), the renewal of an expired token and the reading of
// the server's two answer forms; callers pass a path (ids escaped by `pathSegment`) and a body:
//   serverRequest      the account API ("/api/auth/…", models, speech, feedback, notifications):
//                      the {success, message, data} envelope, unwrapped; after a 401 one shared
//                      refresh and one repetition;
//   serviceRequest     the services that answer plain JSON ("/api/company…", "/api/workflow…"):
//                      the answer as it is, a failure's `error` text; no refresh, no repetition;
//   exchangeWithToken  a request signed with a token given to it instead of the stored one (the
//                      device sign-in of a return link, before any session is stored);
//   eventStreamUrl     the address of a server-sent event stream, which carries the token in its
//                      query as streams have no headers;
//   failureNotice      the text a page shows for a failed service call.
//
// Who owns the token: the page. The session lives in local storage ("auth_token",
// "refresh_token", "user_info"; tokens.ts), shared by the windows, and every request reads the
// bearer there when it is sent. The back end keeps a copy for its own requests (the agent loop,
// titles, sub-agents): the page hands it over with `set_server_auth` at start-up, at sign-in and
// after each refresh of its own, and takes it back with `clear_server_auth` at sign-out and expiry
// (backendSession.ts). When the back end renews the tokens itself, its "auth:refreshed" event
// writes them into local storage and "auth:refresh_failed" ends the page's session
// (sessionStore.listenAuthEvents); a refresh of the page's that the server refuses still counts as
// done when the stored refresh token changed meanwhile, as the back end's renewal came first.
import { isObject } from "../lib/json";
import { dispatchPageEvent, kSessionExpired } from "../lib/pageEvents";
import { pushSessionToBackend } from "./backendSession";
import { serverBaseUrl } from "./serverBase";
import { serverExchange, serverTimeouts } from "./serverExchange";
import { storedRefreshToken, storedToken, storedUser, storeSession } from "./tokens";
import { isUserRecord, madeUpUser } from "./user";

export interface ServerRequestOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: BodyInit | null;
  // Set on the one repetition after a refresh.
  isRetry?: boolean;
  // How long the exchange may take; the general request time-out when absent.
  timeoutMs?: number;
}

export interface ServiceRequestOptions {
  method?: string;
  // Sent as JSON when given.
  body?: unknown;
}

// The account API's answer form.
export interface Envelope {
  success?: unknown;
  message?: unknown;
  data?: unknown;
}

export const kSessionExpiredText = "会话已过期，请重新登录";

// One exchange with the server at the current base address: `bearer` signs it when given, and
// `read` reads the answer within the time-out.
function send<T>(
  path: string,
  init: { method?: string; headers: Headers; body?: BodyInit | null; timeoutMs?: number },
  bearer: string | null,
  read: (response: Response) => Promise<T>,
): Promise<T> {
  if (bearer) init.headers.set("Authorization", `Bearer ${bearer}`);
  return serverExchange(
    serverBaseUrl() + path,
    { method: init.method ?? "GET", headers: init.headers, body: init.body ?? null },
    read,
    init.timeoutMs ?? serverTimeouts.requestMs,
  );
}

// The body as a JSON object, or null when it is none.
async function readEnvelope(response: Response): Promise<Envelope | null> {
  try {
    const value: unknown = await response.json();
    return isObject(value) ? value : null;
  } catch {
    return null;
  }
}

const withEnvelope = async (response: Response) => ({ response, envelope: await readEnvelope(response) });

function unreadableBodyMessage(status: number): string {
  if (status === 404) return "服务端未提供该接口（可能版本过旧），请更新服务端后重试";
  if (status >= 500) return `服务器错误（${status}），请稍后重试`;
  return "网络错误";
}

// Answers the envelope's data, or fails with the text to show the user. A network failure
// before any answer propagates unchanged; a server that does not answer in time fails with
// kServerTimeoutText.
export async function serverRequest<T = unknown>(
  path: string,
  options: ServerRequestOptions = {},
): Promise<T> {
  const headers = new Headers(options.headers);
  if (!(options.body instanceof FormData)) headers.set("Content-Type", "application/json");
  const sentToken = storedToken();
  const { response, envelope } = await send(path, { ...options, headers }, sentToken, withEnvelope);

  if (response.status === 401 && storedRefreshToken() && !options.isRetry) {
    // A request sent with a token that has since been replaced only needs repeating; the
    // refresh that replaced it already ran.
    const alreadyRenewed = storedToken() !== sentToken;
    if (alreadyRenewed || (await refreshSession())) {
      return serverRequest<T>(path, { ...options, isRetry: true });
    }
    throw new Error(kSessionExpiredText);
  }

  const answer = envelope ?? { success: false, message: unreadableBodyMessage(response.status) };
  if (!response.ok || answer.success === false) {
    const message =
      typeof answer.message === "string" && answer.message !== ""
        ? answer.message
        : `请求失败 (${response.status})`;
    throw new Error(message);
  }
  return answer.data as T;
}

// The text a failed service answer fails with: the JSON body's non-empty `error`, else the status.
function serviceFailureText(status: number, body: string): string {
  try {
    const value: unknown = JSON.parse(body);
    if (isObject(value) && typeof value.error === "string" && value.error !== "") return value.error;
  } catch {
    // not JSON: the status text below
  }
  return `HTTP error! status: ${status}`;
}

// Sends one request to a plain-JSON service with the stored bearer (none when signed out) and
// answers the body parsed as JSON (null for an empty body). A failed status, 401 included, fails
// with `serviceFailureText`; a network failure or time-out propagates.
export async function serviceRequest(path: string, options: ServiceRequestOptions = {}): Promise<unknown> {
  const hasBody = options.body !== undefined;
  const headers = new Headers();
  if (hasBody) headers.set("Content-Type", "application/json");
  const { status, ok, body } = await send(
    path,
    { method: options.method, headers, body: hasBody ? JSON.stringify(options.body) : null },
    storedToken(),
    async (response) => ({ status: response.status, ok: response.ok, body: await response.text() }),
  );
  if (!ok) throw new Error(serviceFailureText(status, body));
  return body === "" ? null : (JSON.parse(body) as unknown);
}

// POSTs `body` as JSON signed with `token` and answers the status with the envelope (null when
// the body is none); the caller judges both. No refresh.
export async function exchangeWithToken(
  path: string,
  token: string,
  body: unknown,
  timeoutMs: number = serverTimeouts.requestMs,
): Promise<{ status: number; envelope: Envelope | null }> {
  const headers = new Headers({ "Content-Type": "application/json" });
  const { response, envelope } = await send(
    path,
    { method: "POST", headers, body: JSON.stringify(body), timeoutMs },
    token,
    withEnvelope,
  );
  return { status: response.status, envelope };
}

export const kBadIdText = "无效的编号";

// An id as one path segment. Ids come from the server: one that would step out of its segment
// ("." or "..", which URLs resolve even when escaped) is refused, every other is escaped.
export function pathSegment(id: string): string {
  if (id === "" || id === "." || id === "..") throw new Error(kBadIdText);
  return encodeURIComponent(id);
}

// The text a failed call shows: the server's or the time-out's message, else `fallback`. A
// network failure (TypeError) or an answer that is not JSON (SyntaxError) carries the browser's
// English text, which the page does not show.
export function failureNotice(error: unknown, fallback: string): string {
  if (error instanceof TypeError || error instanceof SyntaxError) return fallback;
  return error instanceof Error && error.message !== "" ? error.message : fallback;
}

// The address of the event stream at `path`, carrying the stored token (empty when signed out).
export function eventStreamUrl(path: string): string {
  return `${serverBaseUrl()}${path}?token=${encodeURIComponent(storedToken() ?? "")}`;
}

let pendingRefresh: Promise<boolean> | null = null;

// Renews the tokens with the stored refresh token. Single flight: callers that arrive while one
// refresh runs share its result. A server that cannot be reached or does not answer in time
// answers false.
export function refreshSession(): Promise<boolean> {
  if (!pendingRefresh) {
    pendingRefresh = runRefresh().finally(() => {
      pendingRefresh = null;
    });
  }
  return pendingRefresh;
}

async function runRefresh(): Promise<boolean> {
  const sentRefreshToken = storedRefreshToken() ?? "";
  try {
    const headers = new Headers({ "Content-Type": "application/json" });
    const { response, envelope } = await send(
      "/api/auth/refresh",
      { method: "POST", headers, body: JSON.stringify({ refreshToken: sentRefreshToken }) },
      null,
      withEnvelope,
    );
    const data = envelope?.data;
    if (
      response.ok &&
      envelope?.success === true &&
      isObject(data) &&
      typeof data.token === "string" &&
      data.token !== ""
    ) {
      const refreshToken = typeof data.refreshToken === "string" ? data.refreshToken : undefined;
      const user = isUserRecord(data.user) ? data.user : undefined;
      storeSession({ token: data.token, refreshToken, user });
      await pushSessionToBackend({
        token: data.token,
        refreshToken: refreshToken ?? sentRefreshToken,
        user: user ?? storedUser() ?? madeUpUser(""),
      });
      return true;
    }
    const current = storedRefreshToken();
    if (current && current !== sentRefreshToken) return true;
    dispatchPageEvent(kSessionExpired);
    return false;
  } catch {
    return false;
  }
}
