// The stored session: the three local-storage keys shared by all windows.
import { readItem, removeItem, writeItem } from "../lib/storage";
import { isUserRecord, type UserRecord } from "./user";

export const kAuthToken = "auth_token";
export const kRefreshToken = "refresh_token";
export const kUserInfo = "user_info";

export const storedToken = (): string | null => readItem(kAuthToken) || null;
export const storedRefreshToken = (): string | null => readItem(kRefreshToken) || null;

// The stored user record, or null when absent or unreadable.
export function storedUser(): UserRecord | null {
  const text = readItem(kUserInfo);
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    return isUserRecord(value) ? value : null;
  } catch {
    return null;
  }
}

// Writes the tokens and the user. A bundle without a refresh token or user
// (a refresh answer may leave them out) keeps the stored ones.
export function storeSession(bundle: {
  token: string;
  refreshToken?: string | undefined;
  user?: UserRecord | undefined;
}): void {
  writeItem(kAuthToken, bundle.token);
  if (typeof bundle.refreshToken === "string") writeItem(kRefreshToken, bundle.refreshToken);
  if (bundle.user) writeItem(kUserInfo, JSON.stringify(bundle.user));
}

export function clearStoredSession(): void {
  removeItem(kAuthToken);
  removeItem(kRefreshToken);
  removeItem(kUserInfo);
}
