// The sign-in page: opens the account server's sign-in page in the browser and waits for the
// quenlow://auth link that brings the session back (`useLogin`).
import { CloseIcon, GlobeIcon, MinimizeIcon, SpinnerIcon } from "../../controls/icons";
import { kDragRegionAttr } from "../../controls/dragRegions";
import iconUrl from "../../assets/icon.png";
import { accountLabel } from "./returnLink";
import { kConfirmButtonText, kConfirmCancelText, kConfirmHintText, kConfirmTitleText } from "./loginRules";
import { useLogin } from "./useLogin";
import { sentences } from "../../lib/sentences";
import "./login.css";
import { IconButton } from "../../controls/IconButton";

export function LoginPage() {
  const login = useLogin();
  const { face, error } = login;
  const dragRegion = { [kDragRegionAttr]: "" };
  return (
    <div className="q-login">
      <header className="q-login-titlebar" {...dragRegion}>
        <img className="q-login-titlebar-icon" src={iconUrl} alt="" width={18} height={18} />
        <span className="q-login-titlebar-name">Quenlow</span>
        <div className="q-login-titlebar-spacer" {...dragRegion} />
        <IconButton className="q-window-button" onClick={login.minimize} label="最小化">
          <MinimizeIcon size={14} />
        </IconButton>
        <IconButton className="q-window-button is-close" onClick={login.close} label="关闭">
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
              {face.kind === "confirm" ? (
                <div className="q-login-confirm" role="dialog" aria-label={kConfirmTitleText}>
                  <p className="q-login-confirm-title">{kConfirmTitleText}</p>
                  <p className="q-login-confirm-hint">
                    {sentences(kConfirmHintText).map((sentence) => (
                      <span key={sentence} className="q-login-sentence">
                        {sentence}
                      </span>
                    ))}
                  </p>
                  <p className="q-login-confirm-account">{accountLabel(face.bundle)}</p>
                  <div className="q-login-confirm-actions">
                    <button
                      type="button"
                      className="q-outline-button is-solid q-login-cancel"
                      onClick={login.cancelConfirm}
                    >
                      {kConfirmCancelText}
                    </button>
                    <button
                      type="button"
                      className="q-login-button is-compact"
                      onClick={login.confirmAccount}
                    >
                      {kConfirmButtonText}
                    </button>
                  </div>
                </div>
              ) : face.kind === "waiting" ? (
                <>
                  <div className="q-login-waiting">
                    <SpinnerIcon size={16} />
                    <span>等待浏览器登录完成…</span>
                  </div>
                  <button
                    type="button"
                    className="q-outline-button is-solid q-login-cancel"
                    onClick={login.cancelWaiting}
                  >
                    取消
                  </button>
                </>
              ) : (
                <>
                  <button
                    type="button"
                    className="q-login-button"
                    onClick={() => void login.startBrowserSignIn()}
                  >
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
