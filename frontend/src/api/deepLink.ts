// The deep-link plugin. Loaded on demand by the sign-in page.
import { subscribeTo } from "./events";
import { invokePlugin } from "./plugins";

// The links that started the application, or null.
export async function getCurrent(): Promise<string[] | null> {
  const links = await invokePlugin("plugin:deep-link|get_current");
  return Array.isArray(links) ? links.filter((l): l is string => typeof l === "string") : null;
}

export const register = (protocol: string) => invokePlugin("plugin:deep-link|register", { protocol });

export const unregister = (protocol: string) => invokePlugin("plugin:deep-link|unregister", { protocol });

export const isRegistered = (protocol: string) =>
  invokePlugin("plugin:deep-link|is_registered", { protocol });

// Hands each delivery's list of links to the handler; resolves to the unsubscribe function.
export function onOpenUrl(handler: (urls: string[]) => void): Promise<() => void> {
  return subscribeTo("deep-link://new-url", (payload) => {
    if (Array.isArray(payload)) {
      handler(payload.filter((l): l is string => typeof l === "string"));
    }
  });
}
