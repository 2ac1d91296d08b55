// The composer's mode state, one for the page's life: the workspace mode and the media
// sub-modes (the first three kept in local storage), the image and poster type, and the
// chosen media models.
import { signal, useSignal } from "../lib/signal";
import { readItem, writeItem } from "../lib/storage";

export const kWorkspaceModes = ["chat", "code", "image", "music", "video", "company"] as const;
export const kVideoSubModes = ["single", "shortdrama", "movie", "shortform"] as const;
export const kMusicSubModes = ["vocal", "instrumental"] as const;

export type WorkspaceMode = (typeof kWorkspaceModes)[number];
export type VideoSubMode = (typeof kVideoSubModes)[number];
export type MusicSubMode = (typeof kMusicSubModes)[number];

export const kWorkspaceModeKey = "quenlow_workspace_mode";
export const kVideoSubModeKey = "quenlow_video_submode";
export const kMusicSubModeKey = "quenlow_music_submode";

export interface ModeState {
  workspaceMode: WorkspaceMode;
  videoSubMode: VideoSubMode;
  musicSubMode: MusicSubMode;
  imageType: string;
  posterType: string;
  imageModel: string;
  videoModel: string;
  musicModel: string;
}

// The stored value of `key` when it is one of `allowed`, else the first of them.
function storedChoice<T extends string>(key: string, allowed: readonly T[]): T {
  const value = readItem(key);
  return allowed.includes(value as T) ? (value as T) : allowed[0]!;
}

export function loadModeState(): ModeState {
  return {
    workspaceMode: storedChoice(kWorkspaceModeKey, kWorkspaceModes),
    videoSubMode: storedChoice(kVideoSubModeKey, kVideoSubModes),
    musicSubMode: storedChoice(kMusicSubModeKey, kMusicSubModes),
    imageType: "poster",
    posterType: "commercial",
    imageModel: "",
    videoModel: "",
    musicModel: "",
  };
}

const state = signal<ModeState>(loadModeState());

function set<K extends keyof ModeState>(key: K, value: ModeState[K], storeUnder?: string): void {
  state.set({ ...state.get(), [key]: value });
  if (storeUnder) writeItem(storeUnder, value);
}

export const modeStore = {
  state,
  get: (): ModeState => state.get(),
  setMode: (mode: WorkspaceMode) => set("workspaceMode", mode, kWorkspaceModeKey),
  setVideoSubMode: (mode: VideoSubMode) => set("videoSubMode", mode, kVideoSubModeKey),
  setMusicSubMode: (mode: MusicSubMode) => set("musicSubMode", mode, kMusicSubModeKey),
  setImageType: (type: string) => set("imageType", type),
  setPosterType: (type: string) => set("posterType", type),
  setImageModel: (key: string) => set("imageModel", key),
  setVideoModel: (key: string) => set("videoModel", key),
  setMusicModel: (key: string) => set("musicModel", key),
  // Reads the stored values again, as the page script does when it loads (tests use it).
  reload: () => state.set(loadModeState()),
};

export function useModeState(): ModeState {
  return useSignal(state);
}
