// Links with target "_blank" to web, mail or telephone addresses open in the
// system's handler instead of inside the window.
import { shellOpen } from "../api/shellOpen";

const kExternalPrefixes = ["http://", "https://", "mailto:", "tel:"];

// The address a click should hand to the system, or null to leave it alone.
export function externalLinkTarget(target: EventTarget | null): string | null {
  const start = target instanceof Element ? target : null;
  const anchor = start?.closest("a");
  if (!anchor) return null;
  const href = anchor.href;
  if (!href || anchor.target !== "_blank") return null;
  return kExternalPrefixes.some((p) => href.startsWith(p)) ? href : null;
}

function onClick(event: MouseEvent): void {
  const href = externalLinkTarget(event.target);
  if (href === null) return;
  event.preventDefault();
  shellOpen(href).catch(() => {});
}

// Answers the function that removes the handler.
export function installLinkClicks(doc: Document = document): () => void {
  doc.body.addEventListener("click", onClick);
  return () => doc.body.removeEventListener("click", onClick);
}
