import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it } from "vitest";
import { kOpenBrowserFailedText } from "../../../src/pages/login/loginRules";
import { kNoTokenText, resetReturnLinks, webLoginUrl } from "../../../src/pages/login/returnLink";
import { useLogin, type LoginHost } from "../../../src/pages/login/useLogin";
import { serverBaseUrl } from "../../../src/session/serverBase";
import { fakeClient, type Script } from "../../fakes/scriptedClient";

type DeepLink = Awaited<ReturnType<LoginHost["deepLink"]>>;

const inRouter = ({ children }: { children: ReactNode }) => <MemoryRouter>{children}</MemoryRouter>;

// The page's calls, with a deep-link module whose own calls are recorded too.
function host(script: Script<LoginHost>, links: Script<DeepLink> = {}) {
  const deepLink = fakeClient<DeepLink>({
    getCurrent: async () => null,
    onOpenUrl: async () => () => {},
    ...links,
  });
  const fake = fakeClient<LoginHost>({ deepLink: async () => deepLink.client, ...script });
  return { fake, deepLink };
}

beforeEach(() => resetReturnLinks());

describe("the sign-in page's hook", () => {
  it("asks the back end for the link that started the application, after subscribing", async () => {
    const { fake, deepLink } = host({});
    renderHook(() => useLogin(fake.client), { wrapper: inRouter });
    await waitFor(() => expect(deepLink.names()).toEqual(["onOpenUrl", "getCurrent"]));
    expect(fake.names()).toEqual(["deepLink"]);
  });

  it.each([
    { name: "a link without a token says so", link: "quenlow://auth", error: kNoTokenText },
    { name: "a link of another kind is ignored", link: "quenlow://settings?token=t", error: "" },
  ])("$name", async ({ link, error }) => {
    let deliver: (urls: string[]) => void = () => {};
    const { fake, deepLink } = host(
      {},
      {
        onOpenUrl: async (handler) => {
          deliver = handler;
          return () => {};
        },
      },
    );
    const hook = renderHook(() => useLogin(fake.client), { wrapper: inRouter });
    await waitFor(() => expect(deepLink.names()).toEqual(["onOpenUrl", "getCurrent"]));
    act(() => deliver([link, "quenlow://auth?token=second"]));
    // A delivery also takes the current link, so it is never handed out again.
    await waitFor(() => expect(deepLink.names()).toEqual(["onOpenUrl", "getCurrent", "getCurrent"]));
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
    const { fake } = host({
      openExternal: async () => {
        if (!opens) throw new Error("refused");
      },
    });
    const hook = renderHook(() => useLogin(fake.client), { wrapper: inRouter });
    await act(() => hook.result.current.startBrowserSignIn());
    expect(fake.argsOf("openExternal")).toEqual([[webLoginUrl(serverBaseUrl())]]);
    expect(hook.result.current.face.kind).toBe(face);
    expect(hook.result.current.error).toBe(error);
  });

  it.each([
    ["minimize", "minimizeWindow"],
    ["close", "closeWindow"],
  ] as const)("%s calls %s, and a refusal changes nothing", async (button, call) => {
    const { fake } = host({});
    const hook = renderHook(() => useLogin(fake.client), { wrapper: inRouter });
    act(() => hook.result.current[button]());
    expect(fake.names()).toContain(call);
    expect(hook.result.current.error).toBe("");
  });
});
