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

// The bytes of a test-DOM Blob (which cannot be read directly) or a Node Blob.
export function blobBytes(blob: Blob): Promise<Uint8Array> {
  if (typeof blob.arrayBuffer === "function") return blob.arrayBuffer().then((b) => new Uint8Array(b));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

// A test-DOM Blob as a Node Blob of the same bytes and type, which a form can send.
export async function toNodeBlob(blob: Blob): Promise<Blob> {
  return new NodeBlob([await blobBytes(blob)], { type: blob.type }) as unknown as Blob;
}
