// Hands the page's session to the back end, so that its own account-server
// calls use the same tokens. Failures are ignored: the page's state stands.
import { api } from "../api/commands";
import { serverBaseUrl } from "./serverBase";
import type { TokenBundle } from "./user";

export async function pushSessionToBackend(bundle: TokenBundle): Promise<void> {
  try {
    await api.shell.setServerAuth({
      baseUrl: serverBaseUrl(),
      token: bundle.token,
      refreshToken: bundle.refreshToken ?? "",
      username: bundle.user?.username ?? "",
    });
  } catch {
    // ignored
  }
}

export async function clearBackendSession(): Promise<void> {
  try {
    await api.shell.clearServerAuth();
  } catch {
    // ignored
  }
}
