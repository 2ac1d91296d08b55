// What the main layout shares with the pages inside it: the open state of the sidebar, the
// task monitor and the feedback dialog, and the composer's mode state.
import { createContext, useContext } from "react";
import type { VideoSubMode, WorkspaceMode } from "./modeStore";

export interface LayoutContextValue {
  sidebarOpen: boolean;
  setSidebarOpen: (open: boolean) => void;
  monitorOpen: boolean;
  setMonitorOpen: (open: boolean) => void;
  feedbackOpen: boolean;
  setFeedbackOpen: (open: boolean) => void;
  workspaceMode: WorkspaceMode;
  setWorkspaceMode: (mode: WorkspaceMode) => void;
  videoSubMode: VideoSubMode;
  setVideoSubMode: (mode: VideoSubMode) => void;
  imageType: string;
  posterType: string;
  imageModel: string;
  setImageType: (type: string) => void;
  setPosterType: (type: string) => void;
  setImageModel: (key: string) => void;
}

export const LayoutContext = createContext<LayoutContextValue | null>(null);

const ignore = () => {};
export const kOutsideLayout: LayoutContextValue = {
  sidebarOpen: false,
  setSidebarOpen: ignore,
  monitorOpen: false,
  setMonitorOpen: ignore,
  feedbackOpen: false,
  setFeedbackOpen: ignore,
  workspaceMode: "chat",
  setWorkspaceMode: ignore,
  videoSubMode: "single",
  setVideoSubMode: ignore,
  imageType: "poster",
  posterType: "commercial",
  imageModel: "",
  setImageType: ignore,
  setPosterType: ignore,
  setImageModel: ignore,
};

// The layout's context; a page shown outside the layout gets a fixed one with everything closed.
export function useLayout(): LayoutContextValue {
  return useContext(LayoutContext) ?? kOutsideLayout;
}
