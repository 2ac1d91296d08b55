// The main window's routes. There is no catch-all: an unknown path shows nothing.
import { Route, Routes } from "react-router";
import { ChatPage } from "../pages/chat/ChatPage";
import { CodeCanvasPage } from "../pages/canvas/CodeCanvasPage";
import { CompanyPage } from "../pages/company/CompanyPage";
import { McpPage } from "../pages/mcp/McpPage";
import { SchedulePage } from "../pages/schedule/SchedulePage";
import { SkillsPage } from "../pages/skills/SkillsPage";
import { WorkflowPage } from "../pages/workflow/WorkflowPage";
import { WritingPage } from "../pages/writing/WritingPage";
import { SettingsPage } from "../pages/settings/SettingsPage";
import { LoginRoute, RequireLogin, RootRedirect } from "./guards";
import { MainLayout } from "../layout/MainLayout";

const kLayoutPages = [
  { path: "/app", page: <ChatPage /> },
  { path: "/skills", page: <SkillsPage /> },
  { path: "/mcp", page: <McpPage /> },
  { path: "/schedule", page: <SchedulePage /> },
  { path: "/workflow", page: <WorkflowPage /> },
  { path: "/canvas", page: <CodeCanvasPage /> },
  { path: "/writing", page: <WritingPage /> },
  { path: "/company", page: <CompanyPage /> },
];

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<RootRedirect />} />
      <Route path="/login" element={<LoginRoute />} />
      <Route
        path="/settings"
        element={
          <RequireLogin>
            <SettingsPage />
          </RequireLogin>
        }
      />
      <Route
        element={
          <RequireLogin>
            <MainLayout />
          </RequireLogin>
        }
      >
        {kLayoutPages.map(({ path, page }) => (
          <Route key={path} path={path} element={page} />
        ))}
      </Route>
    </Routes>
  );
}
