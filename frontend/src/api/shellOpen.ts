// Opening links outside the page.
import { insideApp } from "./bridge";
import { invokePlugin } from "./plugins";

// Asks the host to open a web, mail or telephone link with the system's handler.
export function shellOpen(path: string): Promise<null> {
  return invokePlugin("plugin:shell|open", { path });
}

// Inside the application: the system browser. In a plain browser: a new tab,
// cut off from this page. Rejects when the link could not be opened.
export async function openExternal(url: string): Promise<void> {
  if (insideApp()) {
    await shellOpen(url);
    return;
  }
  const tab = window.open(url, "_blank");
  if (!tab) throw new Error("window.open was refused");
  tab.opener = null;
}
