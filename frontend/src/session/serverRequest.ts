// Requests to the account server with the stored bearer token, one shared token
// refresh on 401 and one retry per request.
import { dispatchPageEvent, kSessionExpired } from "../lib/pageEvents";
import { pushSessionToBackend } from "./backendSession";
import { serverBaseUrl } from "./serverBase";
import { storedRefreshToken, storedToken, storedUser, storeSession } from "./tokens";
import { isObject } from "../lib/json";
import { isUserRecord, madeUpUser } from "./user";
import { serverExchange, serverTimeouts } from "./serverExchange";

export interface ServerRequestOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: BodyInit | null;
  // Set on the one repetition after a refresh.
  isRetry?: boolean;
  // How long the exchange may take; the general request time-out when absent.
  timeoutMs?: number;
}

interface Envelope {
  success?: unknown;
  message?: unknown;
  data?: unknown;
}

export const kSessionExpiredText = "会话已过期，请重新登录";

// The body as a JSON object, or null when it is none.
async function readEnvelope(response: Response): Promise<Envelope | null> {
  try {
    const value: unknown = await response.json();
    return isObject(value) ? value : null;
  } catch {
    return null;
  }
}

function unreadableBodyMessage(status: number): string {
  if (status === 404) return "服务端未提供该接口（可能版本过旧），请更新服务端后重试";
  if (status >= 500) return `服务器错误（${status}），请稍后重试`;
  return "网络错误";
}

// Answers the envelope's data, or fails with the text to show the user. A
// network failure before any answer propagates unchanged; a server that does not
// answer in time fails with kServerTimeoutText.
export async function serverRequest<T = unknown>(
  path: string,
  options: ServerRequestOptions = {},
): Promise<T> {
  const headers = new Headers(options.headers);
  if (!(options.body instanceof FormData)) headers.set("Content-Type", "application/json");
  const sentToken = storedToken();
  if (sentToken) headers.set("Authorization", `Bearer ${sentToken}`);

  const { response, body } = await serverExchange(
    serverBaseUrl() + path,
    { method: options.method ?? "GET", headers, body: options.body ?? null },
    async (response) => ({ response, body: await readEnvelope(response) }),
    options.timeoutMs ?? serverTimeouts.requestMs,
  );

  if (response.status === 401 && storedRefreshToken() && !options.isRetry) {
    // A request sent with a token that has since been replaced only needs
    // repeating; the refresh that replaced it already ran.
    const alreadyRenewed = storedToken() !== sentToken;
    if (alreadyRenewed || (await refreshSession())) {
      return serverRequest<T>(path, { ...options, isRetry: true });
    }
    throw new Error(kSessionExpiredText);
  }

  const envelope = body ?? {
    success: false,
    message: unreadableBodyMessage(response.status),
  };
  if (!response.ok || envelope.success === false) {
    const message =
      typeof envelope.message === "string" && envelope.message !== ""
        ? envelope.message
        : `请求失败 (${response.status})`;
    throw new Error(message);
  }
  return envelope.data as T;
}

let pendingRefresh: Promise<boolean> | null = null;

// Renews the tokens with the stored refresh token. Single flight: callers that
// arrive while one refresh runs share its result. A server that cannot be reached
// or does not answer in time answers false.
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
    const { response, body } = await serverExchange(
      `${serverBaseUrl()}/api/auth/refresh`,
      {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ refreshToken: sentRefreshToken }),
      },
      async (response) => ({ response, body: await readEnvelope(response) }),
    );
    const data = body?.data;
    if (
      response.ok &&
      body?.success === true &&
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
