// The browser sign-in: where it starts, and the quenlow://auth link it returns with.
import { serverApi } from "../../session/serverApi";
import { isServerTimeout, kServerTimeoutText } from "../../session/serverExchange";
import { signIn } from "../../session/sessionStore";
import { isTokenBundle, type TokenBundle } from "../../session/user";

export const kNoTokenText = "未收到认证信息";
export const kSignInFailedText = "登录失败，请重试";

// How long a browser sign-in started from this window waits for its link. A link
// that comes later is treated as one nobody here asked for.
export const kSignInWindowMs = 15 * 60 * 1000;

// The browser sign-in page: the server's scheme and host name (no port), then "/login.html".
export function webLoginUrl(baseUrl: string): string {
  try {
    const url = new URL(baseUrl);
    return `${url.protocol}//${url.hostname}/login.html`;
  } catch {
    return `${baseUrl}/login.html`;
  }
}

// The browser sign-in this window started, if any: the time its button opened the
// browser. Kept for the page's life, so that the sign-in page can unmount and
// mount again while the user signs in.
let startedAt: number | null = null;

export function noteBrowserSignInStarted(now: number = Date.now()): void {
  startedAt = now;
}

export function browserSignInPending(now: number = Date.now()): boolean {
  return startedAt !== null && now - startedAt <= kSignInWindowMs;
}

// The started sign-in has brought its session: a further link asks again.
export function endBrowserSignIn(): void {
  startedAt = null;
}

// Every link this page has been handed. A link is handled once: one that comes
// again (the event and the start-up links both carry it, or the sign-in page
// mounts again after a sign-out) is passed over.
const seenLinks = new Set<string>();

export function firstSightOf(link: string): boolean {
  if (seenLinks.has(link)) return false;
  seenLinks.add(link);
  return true;
}

// Forgets the links and the started sign-in; for tests.
export function resetReturnLinks(): void {
  seenLinks.clear();
  startedAt = null;
}

export type ReturnLinkOutcome =
  | { kind: "ignored" }
  | { kind: "error"; message: string }
  | { kind: "signed-in" }
  // The server confirmed the token, but no sign-in was started here: the user
  // decides whether to sign in as the account the server names.
  | { kind: "confirm"; bundle: TokenBundle };

// Takes a return link. The link's token counts only after the server has
// confirmed it (device sign-in with that token); the session, user name
// included, is the one the server answers. It is stored at once when this window
// started a browser sign-in (`startedHere`), else handed back for the user to
// confirm. Links of other kinds are ignored.
export async function acceptReturnLink(
  text: string,
  { startedHere }: { startedHere: boolean },
): Promise<ReturnLinkOutcome> {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return { kind: "error", message: kSignInFailedText };
  }
  if (url.protocol !== "quenlow:" || url.host !== "auth") return { kind: "ignored" };
  const token = url.searchParams.get("token");
  if (!token) return { kind: "error", message: kNoTokenText };
  const linkRefreshToken = url.searchParams.get("refreshToken") ?? "";

  let answer: unknown;
  try {
    answer = await serverApi.deviceLogin(token);
  } catch (error) {
    return { kind: "error", message: isServerTimeout(error) ? kServerTimeoutText : kSignInFailedText };
  }
  if (!isTokenBundle(answer)) return { kind: "error", message: kSignInFailedText };
  const bundle: TokenBundle = {
    token: answer.token,
    refreshToken: answer.refreshToken ? answer.refreshToken : linkRefreshToken,
    user: answer.user,
  };
  if (!startedHere) return { kind: "confirm", bundle };
  signIn(bundle);
  return { kind: "signed-in" };
}

// How the confirmation names the account: its user name, with the e-mail address
// when the server gave one.
export function accountLabel(bundle: TokenBundle): string {
  const { username, email } = bundle.user;
  if (username && email) return `${username}（${email}）`;
  return username || email || "未命名账号";
}
