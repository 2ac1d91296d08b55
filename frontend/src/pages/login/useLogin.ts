// The sign-in page's state and calls: opens the account server's sign-in page in the browser,
// takes the quenlow://auth links that bring the session back (the one that started the
// application and each one delivered later, each once), and asks before signing in with a
// session this window did not ask for.
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { closeWindow, minimizeWindow } from "../../api/appWindow";
import { openExternal } from "../../api/shellOpen";
import { serverBaseUrl } from "../../session/serverBase";
import { signIn } from "../../session/sessionStore";
import type { TokenBundle } from "../../session/user";
import { firstLink, kOpenBrowserFailedText, linkStep, loginFace } from "./loginRules";
import {
  acceptReturnLink,
  browserSignInPending,
  endBrowserSignIn,
  firstSightOf,
  noteBrowserSignInStarted,
  webLoginUrl,
} from "./returnLink";

// The calls the page makes: the browser, its window, and the deep-link module (its own chunk).
export const kLoginHost = {
  openExternal,
  minimizeWindow,
  closeWindow,
  deepLink: () => import("../../api/deepLink"),
};
export function useLogin() {
  const navigate = useNavigate();
  const [waiting, setWaiting] = useState(false);
  const [error, setError] = useState("");
  // A session the server confirmed for a link this window did not ask for.
  const [confirming, setConfirming] = useState<TokenBundle | null>(null);
  const mounted = useRef(true);

  const handleLink = useCallback(
    async (link: string) => {
      // Each link is handled once in the page's life.
      if (!firstSightOf(link)) return;
      const step = linkStep(await acceptReturnLink(link, { startedHere: browserSignInPending() }));
      if (!mounted.current) return;
      if (step.kind === "enter") {
        endBrowserSignIn();
        navigate("/app", { replace: true });
      } else if (step.kind === "confirm") {
        setError("");
        setConfirming(step.bundle);
      } else if (step.kind === "error") {
        setError(step.message);
      }
    },
    [navigate],
  );

  useEffect(() => {
    mounted.current = true;
    let disposed = false;
    let unlisten: (() => void) | undefined;
    void (async () => {
      try {
        const deepLink = await kLoginHost.deepLink();
        if (disposed) return;
        // The back end hands out its current link once; asking also takes a link
        // the event already brought, so that it is never handed out again.
        const takeCurrent = async () => {
          try {
            const current = firstLink(await deepLink.getCurrent());
            if (!disposed && current !== undefined) void handleLink(current);
          } catch {
            // ignored
          }
        };
        try {
          const stop = await deepLink.onOpenUrl((urls) => {
            const link = firstLink(urls);
            if (link !== undefined) void handleLink(link);
            void takeCurrent();
          });
          if (disposed) stop();
          else unlisten = stop;
        } catch {
          // no deep links outside the application
        }
        await takeCurrent();
      } catch {
        // the module could not be loaded
      }
    })();
    return () => {
      disposed = true;
      mounted.current = false;
      unlisten?.();
    };
  }, [handleLink]);

  const confirmAccount = () => {
    if (!confirming) return;
    signIn(confirming);
    setConfirming(null);
    navigate("/app", { replace: true });
  };

  const startBrowserSignIn = async () => {
    setError("");
    try {
      await kLoginHost.openExternal(webLoginUrl(serverBaseUrl()));
      noteBrowserSignInStarted();
      setWaiting(true);
    } catch {
      setError(kOpenBrowserFailedText);
    }
  };

  return {
    face: loginFace(confirming, waiting),
    error,
    confirmAccount,
    cancelConfirm: () => setConfirming(null),
    startBrowserSignIn,
    cancelWaiting: () => setWaiting(false),
    minimize: () => void kLoginHost.minimizeWindow().catch(() => {}),
    close: () => void kLoginHost.closeWindow().catch(() => {}),
  };
}
