// The window's sign-in state. Read from local storage when the script loads;
// every window keeps its own copy, the stored keys are shared.
import { subscribeTo } from "../api/events";
import { dispatchPageEvent, kSessionExpired } from "../lib/pageEvents";
import { signal } from "../lib/signal";
import { writeItem } from "../lib/storage";
import { clearBackendSession, pushSessionToBackend } from "./backendSession";
import { serverApi } from "./serverApi";
import {
  clearStoredSession,
  kAuthToken,
  kRefreshToken,
  storedRefreshToken,
  storedToken,
  storedUser,
  storeSession,
} from "./tokens";
import { madeUpUser, type TokenBundle, type UserRecord } from "./user";

export const loggedIn = signal<boolean>(storedToken() !== null);
export const currentUser = signal<UserRecord | null>(storedUser());

export function signIn(bundle: TokenBundle): void {
  storeSession(bundle);
  void pushSessionToBackend(bundle);
  loggedIn.set(true);
  currentUser.set(bundle.user);
}

export async function signOut(): Promise<void> {
  try {
    await serverApi.logout();
  } catch {
    // the server may not know the session any more
  }
  await clearBackendSession();
  endSession();
}

// Hands a stored session to the back end; nothing when signed out.
export async function restoreSession(): Promise<void> {
  const token = storedToken();
  if (!token) return;
  await pushSessionToBackend({
    token,
    refreshToken: storedRefreshToken() ?? "",
    user: storedUser() ?? madeUpUser(""),
  });
}

// Keeps the stored tokens equal to the back end's after it refreshed them, and
// ends the session when its refresh was refused.
export async function listenAuthEvents(): Promise<void> {
  try {
    await subscribeTo("auth:refreshed", (payload) => {
      if (typeof payload?.token === "string" && payload.token !== "") {
        writeItem(kAuthToken, payload.token);
      }
      if (typeof payload?.refreshToken === "string" && payload.refreshToken !== "") {
        writeItem(kRefreshToken, payload.refreshToken);
      }
    });
    await subscribeTo("auth:refresh_failed", () => dispatchPageEvent(kSessionExpired));
  } catch {
    // outside the application there are no back-end events
  }
}

// Signs the window out whenever the session is declared expired. Answers the
// function that stops watching.
export function watchSessionExpiry(): () => void {
  const onExpired = () => {
    void clearBackendSession();
    endSession();
  };
  window.addEventListener(kSessionExpired, onExpired);
  return () => window.removeEventListener(kSessionExpired, onExpired);
}

function endSession(): void {
  clearStoredSession();
  loggedIn.set(false);
  currentUser.set(null);
}
