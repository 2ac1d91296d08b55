// A scriptable "(prefers-color-scheme: dark)" for tests.
import { vi } from "vitest";

export interface FakeColorScheme {
  setDark(dark: boolean): void;
  listenerCount(): number;
}

export function fakeColorScheme(initiallyDark: boolean): FakeColorScheme {
  let dark = initiallyDark;
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    media: "(prefers-color-scheme: dark)",
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  };
  vi.stubGlobal("matchMedia", () => query);
  return {
    setDark(next: boolean) {
      dark = next;
      for (const l of [...listeners]) l();
    },
    listenerCount: () => listeners.size,
  };
}
