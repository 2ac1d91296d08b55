// The account server's base address: the local-storage override when set, else
// the address the build was made with (VITE_QUENLOW_SERVER_URL, default below).
import { readItem } from "../lib/storage";

export const kServerUrlKey = "quenlow_server_url";
export const kDefaultServerUrl: string = import.meta.env.VITE_QUENLOW_SERVER_URL || "http://localhost:3000";

export function serverBaseUrl(): string {
  const override = readItem(kServerUrlKey);
  return override ? override : kDefaultServerUrl;
}
