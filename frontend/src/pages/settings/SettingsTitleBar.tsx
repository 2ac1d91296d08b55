// The settings page's title bar: back to the workbench, the feedback pill and the window
// buttons; its empty parts move the window.
import { useNavigate } from "react-router";
import { WindowButtons } from "../../controls/WindowButtons";
import { FeedbackIcon } from "../../controls/workbenchIcons";
import { kDragRegionAttr } from "../../shell/dragRegions";
import { ArrowLeftIcon } from "./settingsIcons";
import "../../layout/layout.css";

const dragRegion = { [kDragRegionAttr]: "" };

export function SettingsTitleBar({
  feedbackOpen,
  onToggleFeedback,
}: {
  feedbackOpen: boolean;
  onToggleFeedback: () => void;
}) {
  const navigate = useNavigate();
  return (
    <header className="q-titlebar q-settings-titlebar" {...dragRegion}>
      <div className="q-titlebar-group" {...dragRegion}>
        <button type="button" className="q-titlebar-pill" title="返回" onClick={() => navigate("/app")}>
          <ArrowLeftIcon size={13} />
          返回
        </button>
        <button
          type="button"
          className="q-titlebar-pill"
          title="问题反馈"
          aria-pressed={feedbackOpen}
          onClick={onToggleFeedback}
        >
          <FeedbackIcon size={13} />
          问题反馈
        </button>
      </div>
      <div className="q-titlebar-spacer" {...dragRegion} />
      <div className="q-titlebar-group" {...dragRegion}>
        <WindowButtons />
      </div>
    </header>
  );
}
