// What the title bar's window buttons do to the window the page runs in. Outside the application
// the window calls fail; the buttons then do nothing.
import { closeWindow, minimizeWindow, toggleMaximizeWindow } from "../api/appWindow";

const ignoreFailure = (action: () => Promise<unknown>) => () => void action().catch(() => {});

export const kWindowActions = {
  minimize: ignoreFailure(minimizeWindow),
  toggleMaximize: ignoreFailure(toggleMaximizeWindow),
  close: ignoreFailure(closeWindow),
};
