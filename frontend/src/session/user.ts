import { isObject } from "../lib/json";

// The account server's user record and token bundle.

export interface UserRecord {
  id: string;
  username: string;
  email: string;
  role: string;
  status: string;
  createdAt: string;
  lastLoginAt: string | null;
}

export interface TokenBundle {
  token: string;
  refreshToken: string;
  user: UserRecord;
}

// The record used when the server's is not at hand.
export function madeUpUser(username: string): UserRecord {
  return { id: "", username, email: "", role: "user", status: "active", createdAt: "", lastLoginAt: null };
}

export function isUserRecord(value: unknown): value is UserRecord {
  return isObject(value) && typeof value.username === "string";
}

// A bundle the page can sign in with: a non-empty token and a user record.
export function isTokenBundle(value: unknown): value is TokenBundle {
  return (
    isObject(value) &&
    typeof value.token === "string" &&
    value.token !== "" &&
    (value.refreshToken === undefined || typeof value.refreshToken === "string") &&
    isUserRecord(value.user)
  );
}
