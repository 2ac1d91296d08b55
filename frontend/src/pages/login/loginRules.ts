// The sign-in page's decisions: which face it shows, and what it does with the outcome of a
// return link.
import type { TokenBundle } from "../../session/user";
import type { ReturnLinkOutcome } from "./returnLink";

export const kOpenBrowserFailedText = "无法打开浏览器，请手动访问官网登录";
export const kConfirmTitleText = "确认登录账号";
export const kConfirmHintText = "收到一个登录链接，但本窗口没有发起登录。请确认这是你的账号：";
export const kConfirmButtonText = "确认登录";
export const kConfirmCancelText = "取消";

// The question about a session this window did not ask for, the wait for the browser, or the
// button that starts a browser sign-in.
export type LoginFace = { kind: "confirm"; bundle: TokenBundle } | { kind: "waiting" } | { kind: "start" };

export const loginFace = (confirming: TokenBundle | null, waiting: boolean): LoginFace =>
  confirming ? { kind: "confirm", bundle: confirming } : { kind: waiting ? "waiting" : "start" };

// What a return link's outcome does to the page: enter the application, ask about the account,
// show the failure, or nothing.
export type LinkStep =
  | { kind: "enter" }
  | { kind: "confirm"; bundle: TokenBundle }
  | { kind: "error"; message: string }
  | { kind: "none" };

export function linkStep(outcome: ReturnLinkOutcome): LinkStep {
  switch (outcome.kind) {
    case "signed-in":
      return { kind: "enter" };
    case "confirm":
      return { kind: "confirm", bundle: outcome.bundle };
    case "error":
      return { kind: "error", message: outcome.message };
    default:
      return { kind: "none" };
  }
}

// The link a delivery brings: its first, when there is one.
export const firstLink = (links: readonly string[] | null | undefined): string | undefined => links?.[0];
