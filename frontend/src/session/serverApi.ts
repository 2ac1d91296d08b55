// The account API of the server, call by call, through the page's one account-server client.
import { randomUuid } from "../lib/uuid";
import { exchangeWithToken, serverRequest } from "./accountClient";
import { collectDeviceInfo } from "./device";
import { serverTimeouts } from "./serverExchange";
import type { TokenBundle, UserRecord } from "./user";

const post = (body?: unknown) => ({
  method: "POST",
  body: body === undefined ? null : JSON.stringify(body),
});

// Signs this device in with a token given to it (a return link's), sent as is;
// bounded by the sign-in time-out.
async function deviceLogin(token: string): Promise<TokenBundle> {
  const device = await collectDeviceInfo();
  const { status, envelope } = await exchangeWithToken(
    "/api/auth/device",
    token,
    { device },
    serverTimeouts.signInMs,
  );
  if (status < 200 || status > 299) throw new Error(`device login failed (${status})`);
  if (envelope?.success !== true) {
    const message = typeof envelope?.message === "string" ? envelope.message : "";
    throw new Error(message || "device login failed");
  }
  return envelope.data as TokenBundle;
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
