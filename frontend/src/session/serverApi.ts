// The account-server client of the page.
import { randomUuid } from "../lib/uuid";
import { collectDeviceInfo, type DeviceRecord } from "./device";
import { serverBaseUrl } from "./serverBase";
import { serverExchange, serverTimeouts } from "./serverExchange";
import { serverRequest } from "./serverRequest";
import { isObject } from "../lib/json";
import type { TokenBundle, UserRecord } from "./user";

const post = (body?: unknown) => ({
  method: "POST",
  body: body === undefined ? null : JSON.stringify(body),
});

// Signs this device in with a token given to it (a return link's), sent as is;
// bounded by the sign-in time-out.
async function deviceLogin(token: string): Promise<TokenBundle> {
  const device: DeviceRecord | undefined = await collectDeviceInfo();
  const { status, body } = await serverExchange(
    `${serverBaseUrl()}/api/auth/device`,
    {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
      body: JSON.stringify({ device }),
    },
    async (response) => {
      if (!response.ok) return { status: response.status, body: null };
      try {
        return { status: response.status, body: (await response.json()) as unknown };
      } catch {
        return { status: response.status, body: null as unknown };
      }
    },
    serverTimeouts.signInMs,
  );
  if (status < 200 || status > 299) throw new Error(`device login failed (${status})`);
  if (!isObject(body) || body.success !== true) {
    const message = isObject(body) && typeof body.message === "string" ? body.message : "";
    throw new Error(message || "device login failed");
  }
  return body.data as TokenBundle;
}

async function reportDevice(): Promise<void> {
  const device = await collectDeviceInfo();
  if (!device?.machineId) return;
  await serverRequest("/api/auth/device-report", post({ device }));
}

export const serverApi = {
  login: async (email: string, password: string) =>
    serverRequest<TokenBundle>(
      "/api/auth/login",
      post({ email, password, device: await collectDeviceInfo() }),
    ),
  register: async (email: string, password: string) =>
    serverRequest<TokenBundle>(
      "/api/auth/register",
      post({ email, password, device: await collectDeviceInfo() }),
    ),
  me: () => serverRequest<UserRecord>("/api/auth/me"),
  logout: () => serverRequest<unknown>("/api/auth/logout", post()),
  deviceLogin,
  reportDevice,
  listModels: () => serverRequest<unknown[]>("/api/models"),
  sttTranscribe: (blob: Blob, fileName: string) => {
    const form = new FormData();
    form.append("file", blob, fileName);
    form.append("requestId", randomUuid());
    return serverRequest<{ text: string }>("/api/stt/transcribe", {
      method: "POST",
      body: form,
      timeoutMs: serverTimeouts.uploadMs,
    });
  },
  submitFeedback: (
    title: string,
    content: string,
    category?: string,
    contact?: string,
    screenshot?: string,
    deviceInfo?: unknown,
    conversationContext?: unknown,
  ) =>
    serverRequest<unknown>("/api/feedback", {
      ...post({
        title,
        content,
        category: category ?? "other",
        contact,
        screenshot,
        deviceInfo,
        conversationContext,
      }),
      // A page screenshot makes it an upload.
      timeoutMs: serverTimeouts.uploadMs,
    }),
  myFeedback: () => serverRequest<unknown>("/api/feedback/mine"),
  listNotifications: () => serverRequest<unknown[]>("/api/notifications"),
  getUnreadCount: () => serverRequest<{ count: number }>("/api/notifications/unread"),
  markAllNotificationsRead: () => serverRequest<unknown>("/api/notifications/read-all", post()),
  clearNotifications: () => serverRequest<unknown>("/api/notifications", { method: "DELETE" }),
};
