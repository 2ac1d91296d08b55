// The browser sign-in: where it starts, and the quenlow://auth link it returns with.
import { serverApi } from "../../session/serverApi";
import { signIn } from "../../session/sessionStore";
import { isTokenBundle } from "../../session/user";

export const kNoTokenText = "未收到认证信息";
export const kSignInFailedText = "登录失败，请重试";

// The browser sign-in page: the server's scheme and host name (no port), then "/login.html".
export function webLoginUrl(baseUrl: string): string {
  try {
    const url = new URL(baseUrl);
    return `${url.protocol}//${url.hostname}/login.html`;
  } catch {
    return `${baseUrl}/login.html`;
  }
}

export type ReturnLinkOutcome =
  { kind: "ignored" } | { kind: "error"; message: string } | { kind: "signed-in" };

// Signs in with a return link. The link's token is taken only after the server
// has confirmed it (device sign-in with that token); the session, user name
// included, is the one the server answers. Links of other kinds are ignored.
export async function acceptReturnLink(text: string): Promise<ReturnLinkOutcome> {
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

  let bundle: unknown;
  try {
    bundle = await serverApi.deviceLogin(token);
  } catch {
    return { kind: "error", message: kSignInFailedText };
  }
  if (!isTokenBundle(bundle)) return { kind: "error", message: kSignInFailedText };
  signIn({
    token: bundle.token,
    refreshToken: bundle.refreshToken ? bundle.refreshToken : linkRefreshToken,
    user: bundle.user,
  });
  return { kind: "signed-in" };
}
