// The sign-in page: opens the account server's sign-in page in the browser and
// waits for the quenlow://auth link that brings the session back.
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { closeWindow, minimizeWindow } from "../../api/appWindow";
import { openExternal } from "../../api/shellOpen";
import { CloseIcon, GlobeIcon, MinimizeIcon, SpinnerIcon } from "../../controls/icons";
import { serverBaseUrl } from "../../session/serverBase";
import { signIn } from "../../session/sessionStore";
import type { TokenBundle } from "../../session/user";
import { kDragRegionAttr } from "../../controls/dragRegions";
import iconUrl from "../../assets/icon.png";
import {
  acceptReturnLink,
  accountLabel,
  browserSignInPending,
  endBrowserSignIn,
  firstSightOf,
  noteBrowserSignInStarted,
  webLoginUrl,
} from "./returnLink";
import { sentences } from "../../lib/sentences";
import "./login.css";
import { IconButton } from "../../controls/IconButton";

export const kOpenBrowserFailedText = "无法打开浏览器，请手动访问官网登录";
export const kConfirmTitleText = "确认登录账号";
export const kConfirmHintText = "收到一个登录链接，但本窗口没有发起登录。请确认这是你的账号：";
export const kConfirmButtonText = "确认登录";
export const kConfirmCancelText = "取消";

export function LoginPage() {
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
      const outcome = await acceptReturnLink(link, { startedHere: browserSignInPending() });
      if (!mounted.current) return;
      if (outcome.kind === "signed-in") {
        endBrowserSignIn();
        navigate("/app", { replace: true });
      } else if (outcome.kind === "confirm") {
        setError("");
        setConfirming(outcome.bundle);
      } else if (outcome.kind === "error") {
        setError(outcome.message);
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
        const deepLink = await import("../../api/deepLink");
        if (disposed) return;
        // The back end hands out its current link once; asking also takes a link
        // the event already brought, so that it is never handed out again.
        const takeCurrent = async () => {
          try {
            const current = await deepLink.getCurrent();
            if (!disposed && current && current[0] !== undefined) void handleLink(current[0]);
          } catch {
            // ignored
          }
        };
        try {
          const stop = await deepLink.onOpenUrl((urls) => {
            if (urls[0] !== undefined) void handleLink(urls[0]);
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
      await openExternal(webLoginUrl(serverBaseUrl()));
      noteBrowserSignInStarted();
      setWaiting(true);
    } catch {
      setError(kOpenBrowserFailedText);
    }
  };

  const dragRegion = { [kDragRegionAttr]: "" };
  return (
    <div className="q-login">
      <header className="q-login-titlebar" {...dragRegion}>
        <img className="q-login-titlebar-icon" src={iconUrl} alt="" width={18} height={18} />
        <span className="q-login-titlebar-name">Quenlow</span>
        <div className="q-login-titlebar-spacer" {...dragRegion} />
        <IconButton
          className="q-window-button"
          onClick={() => minimizeWindow().catch(() => {})}
          label="最小化"
        >
          <MinimizeIcon size={14} />
        </IconButton>
        <IconButton
          className="q-window-button is-close"
          onClick={() => closeWindow().catch(() => {})}
          label="关闭"
        >
          <CloseIcon size={14} />
        </IconButton>
      </header>
      <main className="q-login-body">
        <section className="q-login-card">
          <div className="q-login-left">
            <img className="q-login-icon" src={iconUrl} alt="Quenlow" width={56} height={56} />
            <h1 className="q-login-heading">Welcome to Quenlow</h1>
            <p className="q-login-tagline">AI 智能工作助手 · 高效完成每一项任务</p>
            <div className="q-login-state">
              {confirming ? (
                <div className="q-login-confirm" role="dialog" aria-label={kConfirmTitleText}>
                  <p className="q-login-confirm-title">{kConfirmTitleText}</p>
                  <p className="q-login-confirm-hint">
                    {sentences(kConfirmHintText).map((sentence) => (
                      <span key={sentence} className="q-login-sentence">
                        {sentence}
                      </span>
                    ))}
                  </p>
                  <p className="q-login-confirm-account">{accountLabel(confirming)}</p>
                  <div className="q-login-confirm-actions">
                    <button
                      type="button"
                      className="q-outline-button is-solid q-login-cancel"
                      onClick={() => setConfirming(null)}
                    >
                      {kConfirmCancelText}
                    </button>
                    <button type="button" className="q-login-button is-compact" onClick={confirmAccount}>
                      {kConfirmButtonText}
                    </button>
                  </div>
                </div>
              ) : waiting ? (
                <>
                  <div className="q-login-waiting">
                    <SpinnerIcon size={16} />
                    <span>等待浏览器登录完成…</span>
                  </div>
                  <button
                    type="button"
                    className="q-outline-button is-solid q-login-cancel"
                    onClick={() => setWaiting(false)}
                  >
                    取消
                  </button>
                </>
              ) : (
                <>
                  <button type="button" className="q-login-button" onClick={() => void startBrowserSignIn()}>
                    <GlobeIcon size={16} />
                    <span>使用网页登录</span>
                  </button>
                  <p className="q-login-hint">将在浏览器中打开登录页面，登录完成后自动同步到客户端</p>
                </>
              )}
              {error !== "" && (
                <p className="q-login-error" role="alert">
                  {error}
                </p>
              )}
            </div>
          </div>
          <div className="q-login-right" aria-hidden="true">
            <svg className="q-login-wave q-login-wave-a" viewBox="0 0 600 200" preserveAspectRatio="none">
              <path d="M0 100 C150 40 300 160 450 100 S600 40 600 100 V200 H0 Z" />
            </svg>
            <svg className="q-login-wave q-login-wave-b" viewBox="0 0 600 200" preserveAspectRatio="none">
              <path d="M0 120 C120 170 280 60 420 110 S600 170 600 120 V200 H0 Z" />
            </svg>
            <p className="q-login-slogan">
              <span>从对话升级为</span>
              <span>独立完成任务</span>
            </p>
          </div>
        </section>
      </main>
    </div>
  );
}
