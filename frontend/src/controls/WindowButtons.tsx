// The window buttons of the page's title bars: minimise, maximise/restore and close the window
// the page runs in (outside the application they do nothing).
import { closeWindow, minimizeWindow, toggleMaximizeWindow } from "../api/appWindow";
import { CloseIcon, MaximizeIcon, MinimizeIcon } from "./icons";

const ignoreFailure = (action: () => Promise<unknown>) => () => void action().catch(() => {});

export function WindowButtons() {
  return (
    <>
      <button
        type="button"
        className="q-window-button"
        title="最小化"
        aria-label="最小化"
        onClick={ignoreFailure(minimizeWindow)}
      >
        <MinimizeIcon size={14} />
      </button>
      <button
        type="button"
        className="q-window-button"
        title="最大化/还原"
        aria-label="最大化/还原"
        onClick={ignoreFailure(toggleMaximizeWindow)}
      >
        <MaximizeIcon size={12} />
      </button>
      <button
        type="button"
        className="q-window-button is-close"
        title="关闭"
        aria-label="关闭"
        onClick={ignoreFailure(closeWindow)}
      >
        <CloseIcon size={14} />
      </button>
    </>
  );
}
