// Each window shows one root view, chosen by its label.
import { BrowserRouter } from "react-router";
import { currentWindowLabel } from "../api/bridge";
import { ArtifactViewerPage } from "../pages/artifact/ArtifactViewerPage";
import { MarkdownEditorPage } from "../pages/mdEditor/MarkdownEditorPage";
import { AppRoutes } from "./AppRoutes";

export function RootView() {
  switch (currentWindowLabel()) {
    case "artifact-viewer":
      return <ArtifactViewerPage />;
    case "md-editor":
      return <MarkdownEditorPage />;
    default:
      return (
        <BrowserRouter>
          <AppRoutes />
        </BrowserRouter>
      );
  }
}
