import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it } from "vitest";
import * as deepLinkModule from "../../../src/api/deepLink";
import { kOpenBrowserFailedText } from "../../../src/pages/login/loginRules";
import { kNoTokenText, resetReturnLinks, webLoginUrl } from "../../../src/pages/login/returnLink";
import { kLoginHost, useLogin } from "../../../src/pages/login/useLogin";
import { serverBaseUrl } from "../../../src/session/serverBase";
import { fakeClient, type Call, type FakeClient } from "../../fakes/fakeClient";

const inRouter = ({ children }: { children: ReactNode }) => <MemoryRouter>{children}</MemoryRouter>;
const kSubscribed: Call[] = [["onOpenUrl", expect.any(Function)], ["getCurrent"]];

// The page's calls, and a deep-link module whose own calls are recorded too.
let fake: FakeClient<typeof kLoginHost>;
let deepLink: FakeClient<typeof deepLinkModule>;
beforeEach(() => {
  resetReturnLinks();
  deepLink = fakeClient({ ...deepLinkModule });
  deepLink.client.getCurrent.mockResolvedValue(null);
  deepLink.client.onOpenUrl.mockResolvedValue(() => {});
  fake = fakeClient(kLoginHost);
  fake.client.deepLink.mockResolvedValue(deepLink.client);
});

describe("the sign-in page's hook", () => {
  it("asks the back end for the link that started the application, after subscribing", async () => {
    renderHook(() => useLogin(), { wrapper: inRouter });
    await waitFor(() => expect(deepLink.calls()).toEqual(kSubscribed));
    expect(fake.calls()).toEqual([["deepLink"]]);
  });

  it.each([
    { name: "a link without a token says so", link: "quenlow://auth", error: kNoTokenText },
    { name: "a link of another kind is ignored", link: "quenlow://settings?token=t", error: "" },
  ])("$name", async ({ link, error }) => {
    let deliver: (urls: string[]) => void = () => {};
    deepLink.client.onOpenUrl.mockImplementation(async (handler) => {
      deliver = handler;
      return () => {};
    });
    const hook = renderHook(() => useLogin(), { wrapper: inRouter });
    await waitFor(() => expect(deepLink.calls()).toEqual(kSubscribed));
    act(() => deliver([link, "quenlow://auth?token=second"]));
    // A delivery also takes the current link, so it is never handed out again.
    await waitFor(() => expect(deepLink.calls()).toEqual([...kSubscribed, ["getCurrent"]]));
    await waitFor(() => expect(hook.result.current.error).toBe(error));
    expect(hook.result.current.face).toEqual({ kind: "start" });
  });

  it.each([
    { name: "a browser sign-in waits for the link", opens: true, face: "waiting", error: "" },
    {
      name: "a browser that cannot be opened says so",
      opens: false,
      face: "start",
      error: kOpenBrowserFailedText,
    },
  ])("$name", async ({ opens, face, error }) => {
    if (opens) fake.client.openExternal.mockResolvedValue(undefined);
    else fake.client.openExternal.mockRejectedValue(new Error("refused"));
    const hook = renderHook(() => useLogin(), { wrapper: inRouter });
    await act(() => hook.result.current.startBrowserSignIn());
    expect(fake.calls().filter(([path]) => path === "openExternal")).toEqual([
      ["openExternal", webLoginUrl(serverBaseUrl())],
    ]);
    expect(hook.result.current.face.kind).toBe(face);
    expect(hook.result.current.error).toBe(error);
  });

  it.each([
    ["minimize", "minimizeWindow"],
    ["close", "closeWindow"],
  ] as const)("%s calls %s, and a refusal changes nothing", async (button, call) => {
    const hook = renderHook(() => useLogin(), { wrapper: inRouter });
    act(() => hook.result.current[button]());
    expect(fake.calls()).toContainEqual([call]);
    expect(hook.result.current.error).toBe("");
  });
});
