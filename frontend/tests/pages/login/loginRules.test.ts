import { describe, expect, it } from "vitest";
import { firstLink, linkStep, loginFace, type LinkStep } from "../../../src/pages/login/loginRules";
import type { ReturnLinkOutcome } from "../../../src/pages/login/returnLink";
import type { TokenBundle } from "../../../src/session/user";

const bundle = { accessToken: "a", refreshToken: "r" } as unknown as TokenBundle;

describe("the sign-in page's rules", () => {
  it.each<[ReturnLinkOutcome, LinkStep]>([
    [{ kind: "signed-in" }, { kind: "enter" }],
    [
      { kind: "confirm", bundle },
      { kind: "confirm", bundle },
    ],
    [
      { kind: "error", message: "登录失败，请重试" },
      { kind: "error", message: "登录失败，请重试" },
    ],
    [{ kind: "ignored" }, { kind: "none" }],
  ])("the outcome %o does %o", (outcome, step) => {
    expect(linkStep(outcome)).toEqual(step);
  });

  it.each([
    [bundle, false, { kind: "confirm", bundle }],
    [bundle, true, { kind: "confirm", bundle }],
    [null, true, { kind: "waiting" }],
    [null, false, { kind: "start" }],
  ] as const)("confirming %o, waiting %s: the face %o", (confirming, waiting, face) => {
    expect(loginFace(confirming, waiting)).toEqual(face);
  });

  it.each([
    [["quenlow://auth?token=a", "quenlow://auth?token=b"], "quenlow://auth?token=a"],
    [[], undefined],
    [null, undefined],
  ])("of %o the page takes %s", (links, link) => {
    expect(firstLink(links)).toBe(link);
  });
});
