// Each window shows one root view, chosen by its label.
import { BrowserRouter } from "react-router";
import { currentWindowLabel } from "../api/bridge";
import { ArtifactViewerPage, MarkdownEditorPage } from "../pages/placeholders";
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
