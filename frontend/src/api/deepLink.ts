// The deep-link plugin. Loaded on demand by the sign-in page.
import { invokeCommand, listenEvent } from "./bridge";
import { kDeepLinkNewUrl } from "./events";

// The links that started the application, or null.
export async function getCurrent(): Promise<string[] | null> {
  const links = await invokeCommand<unknown>("plugin:deep-link|get_current");
  return Array.isArray(links) ? links.filter((l): l is string => typeof l === "string") : null;
}

export const register = (protocol: string) => invokeCommand<null>("plugin:deep-link|register", { protocol });

export const unregister = (protocol: string) =>
  invokeCommand<null>("plugin:deep-link|unregister", { protocol });

export const isRegistered = (protocol: string) =>
  invokeCommand<boolean>("plugin:deep-link|is_registered", { protocol });

// Hands each delivery's list of links to the handler; resolves to the unsubscribe function.
export function onOpenUrl(handler: (urls: string[]) => void): Promise<() => void> {
  return listenEvent<unknown>(kDeepLinkNewUrl, (payload) => {
    if (Array.isArray(payload)) {
      handler(payload.filter((l): l is string => typeof l === "string"));
    }
  });
}
