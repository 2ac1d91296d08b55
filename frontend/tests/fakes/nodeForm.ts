// The test DOM's FormData and Blob cannot travel through Node's fetch; forms
// sent in tests use Node's own classes, as a web view uses its own.
import { Blob as NodeBlob } from "node:buffer";
import { vi } from "vitest";

export async function useNodeFormData(): Promise<void> {
  const form = await new Response(new URLSearchParams("a=1")).formData();
  vi.stubGlobal("FormData", form.constructor);
}

export function nodeBlob(parts: string[], type: string): Blob {
  return new NodeBlob(parts, { type }) as unknown as Blob;
}
