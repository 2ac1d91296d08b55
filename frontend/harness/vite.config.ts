// The chat harness: the conversation views over a scripted host, built only for the browser
// tests and the benchmarks (never embedded). Message items count their renders here.
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

process.env.VITE_QUENLOW_RENDER_PROBE = "1";

export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  base: "./",
  plugins: [react()],
  logLevel: "warn",
  build: {
    outDir: fileURLToPath(new URL("../dist-harness", import.meta.url)),
    emptyOutDir: true,
    rollupOptions: { input: fileURLToPath(new URL("chat.html", import.meta.url)) },
  },
});
