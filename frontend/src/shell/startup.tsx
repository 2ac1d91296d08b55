// What every window does when its page starts, in this order.
import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { currentWindowLabel, insideApp } from "../api/bridge";
import { errorText } from "../api/errorText";
import { chatStore } from "../chat/chatStore";
import { installDragRegions } from "../controls/dragRegions";
import { dispatchPageEvent, kSessionExpired } from "../lib/pageEvents";
import { serverApi } from "../session/serverApi";
import { listenAuthEvents, loggedIn, restoreSession, watchSessionExpiry } from "../session/sessionStore";
import { applyStoredPreferences } from "../theme/preferences";
import { applyTheme, readStoredTheme, watchSystemTheme } from "../theme/themes";
import { installLinkClicks } from "./linkClicks";
import { RootView } from "./RootView";

// Texts in a refused device report that mean the server bars this device.
const kDeviceRefusedTexts = ["设备", "封禁", "禁止"];

// Reports the device; a refusal of this device ends the session. Any other
// failure is ignored.
export async function reportDeviceAtStartup(): Promise<void> {
  try {
    await serverApi.reportDevice();
  } catch (error) {
    const message = errorText(error);
    if (kDeviceRefusedTexts.some((t) => message.includes(t))) dispatchPageEvent(kSessionExpired);
  }
}

export function startPage(container: HTMLElement): Root {
  applyTheme(readStoredTheme());
  watchSystemTheme();
  applyStoredPreferences();
  void restoreSession();
  void listenAuthEvents();
  watchSessionExpiry();
  if (loggedIn.get()) void reportDeviceAtStartup();
  if (insideApp()) {
    installLinkClicks();
    installDragRegions();
    // The chat store hears the agent loop's events for the life of the page.
    if (currentWindowLabel() === "main") {
      chatStore
        .listen()
        .catch((error: unknown) => console.error("Failed to subscribe to chat events:", error));
    }
  }
  const root = createRoot(container);
  root.render(
    <StrictMode>
      <RootView />
    </StrictMode>,
  );
  return root;
}
