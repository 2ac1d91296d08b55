// The frame around the workbench pages: title bar, sidebar and the routed page.
import { Outlet } from "react-router";

export function MainLayout() {
  return (
    <div className="q-main-layout">
      <Outlet />
    </div>
  );
}
