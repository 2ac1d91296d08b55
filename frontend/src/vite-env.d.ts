/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_QUENLOW_SERVER_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
