import { cleanup } from "@testing-library/react";
import { afterEach, vi } from "vitest";

afterEach(() => {
  vi.restoreAllMocks();
  cleanup();
  localStorage.clear();
  delete window.__QUENLOW__;
  const root = document.documentElement;
  for (const attr of ["data-theme", "data-font-style", "data-font-size", "data-chat-width", "style"]) {
    root.removeAttribute(attr);
  }
  window.history.replaceState(null, "", "/");
});
